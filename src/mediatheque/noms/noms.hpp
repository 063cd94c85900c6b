// What a video's file or folder name says: title, other titles, year, season and episode,
// resolution and language tag. Pure functions of the name; the year bound follows a clock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

// The current time, asked wherever a rule depends on the current year (tests pin it).
using Horloge = std::function<std::chrono::system_clock::time_point()>;
const Horloge& horloge_systeme();
// Highest plausible release year: 1972 plus the years elapsed since 1970 (the current year
// plus 2), at most 2099; 2099 too when the clock reads a time before 1970.
std::uint16_t annee_plafond(const Horloge& horloge);

struct NomAnalyse {
    std::string titre;
    std::vector<std::string> alternatifs;
    std::optional<std::string> langue;
    std::optional<std::string> resolution;
    std::optional<std::uint16_t> annee;
    std::optional<std::uint16_t> saison;
    std::optional<std::uint16_t> episode;
    bool operator==(const NomAnalyse&) const = default;
};

// A season/episode code (S01E02, 1x02, E05, S3...).
struct CodeSaisonEpisode {
    std::optional<std::uint16_t> saison;
    std::optional<std::uint16_t> episode;
    bool operator==(const CodeSaisonEpisode&) const = default;
};

// The text left by the bracket pass, and the other titles found in parentheses.
struct TexteParentheses {
    std::string texte;
    std::vector<std::string> autres;
};

struct NombreLu {
    std::uint16_t valeur;
    std::size_t fin; // byte position just after the last digit read
};

NomAnalyse noms_analyser(std::string_view nom, const Horloge& horloge = horloge_systeme());
// The name without its last extension when it is a video or side-file extension.
std::string_view noms_sans_extension(std::string_view nom);
TexteParentheses noms_parentheses(std::string_view texte, const Horloge& horloge = horloge_systeme());
bool noms_est_etiquette(std::string_view jeton);
std::optional<std::string> noms_resolution(std::string_view jeton);
std::optional<CodeSaisonEpisode> noms_saison_episode(std::string_view jeton);
std::optional<std::uint16_t> noms_est_annee(std::string_view jeton, const Horloge& horloge = horloge_systeme());

// At most 4 ASCII digits from the byte position; nothing when there is none.
std::optional<NombreLu> nombre_lire(std::string_view texte, std::size_t position);
// The first run of ASCII digits, empty when there is none.
std::string chiffres_extraire(std::string_view texte);

} // namespace zizuze::mediatheque
