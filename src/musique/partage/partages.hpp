// The music shares and their file "musique-partages.json": one library folder or a list
// of tracks shared with one other account, and the edits the page and the phone make.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zizuze::musique::partage {

inline constexpr std::size_t PARTAGES_MAX = 300;
inline constexpr std::size_t TITRES_PARTAGE_MAX = 10000;
inline constexpr const char* FICHIER_PARTAGES = "musique-partages.json";

enum class SortePartage { dossier, playlist };

struct PartageMusique {
    std::string id;
    std::string destinataire;
    SortePartage sorte = SortePartage::playlist;
    std::string cible;
    std::optional<std::filesystem::path> dossier;
    std::vector<std::string> titres;
    bool telechargement = false;

    // Paths compared component by component, everything else byte for byte.
    bool operator==(const PartageMusique& autre) const;
};

struct PartagesMusique {
    std::vector<PartageMusique> partages;
    std::optional<std::string> compte;
    bool operator==(const PartagesMusique&) const = default;
};

std::optional<SortePartage> partage_sorte(std::string_view texte);
std::string_view texte_sorte(SortePartage sorte);

// 8 to 64 characters among A-Z a-z 0-9 "-" "_".
bool forme_id_partage(std::string_view texte);

// Exactly 16 hexadecimal digits of either case.
bool forme_id_titre(std::string_view texte);

// One element of the file's "partages"; none when it is skipped.
std::optional<PartageMusique> partage_depuis_json(const nlohmann::json& element);

// The file's text, read by the file's rules (never fails).
PartagesMusique partages_depuis_texte(std::string_view texte);

// Compact JSON, keys in ascending byte order.
std::string partages_vers_texte(const PartagesMusique& partages);

PartagesMusique lire_partages_musique(const std::filesystem::path& dossier);

// Replaces the file whole (temporary file, then rename).
std::expected<void, std::string> ecrire_partages_musique(const std::filesystem::path& dossier,
                                                         const PartagesMusique& partages);

// "compte invalide" unless UUID form. The same account in another case keeps the shares;
// another account empties the list.
std::expected<void, std::string> partages_fixer_compte(PartagesMusique& liste, std::string_view compte);
void partages_garder(PartagesMusique& liste, const std::vector<std::string>& ids);
std::expected<void, std::string> partages_ajouter(PartagesMusique& liste, PartageMusique partage);
bool partages_retirer(PartagesMusique& liste, std::string_view id);

} // namespace zizuze::musique::partage
