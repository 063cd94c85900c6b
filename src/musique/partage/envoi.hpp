// One shared track asked by a phone: is it covered, which file is it (kept inside the
// library and the shared folder), and can the listener take it as stored or must the PC
// convert it, at which bit rate and into which codec.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "musique/partage/conversion_musique.hpp"
#include "musique/partage/catalogue.hpp"

namespace zizuze::musique::partage {

struct PlanEnvoi {
    bool convertir = false;
    bool aac_seul = true;
    std::uint32_t debit_kbps = 0; // 128, 256 or 320 when converting
};

PlanEnvoi choix_conversion_morceau(const MorceauMusique& morceau, NatureReseau reseau, bool telecharger,
                                   const std::optional<std::vector<std::string>>& formats);

// At most 16 codes of 1 to 8 letters or digits, lower-cased; none when none was kept.
std::optional<std::vector<std::string>> lire_liste_codes(std::optional<std::string_view> texte);

struct MorceauResolu {
    std::filesystem::path chemin; // canonical
    PlanEnvoi plan;
    std::string type_mime;
    std::uint64_t duree_ms = 0;
    int fd = -1; // open for reading; the caller owns it
};

// The track, or the refusal: true only when a download was asked without the right.
std::variant<MorceauResolu, bool> chemin_morceau_partage(EtatPartageMusique& etat, std::string_view id,
                                                         const AccesMusique& acces, bool telecharger,
                                                         NatureReseau reseau,
                                                         const std::optional<std::vector<std::string>>& formats);

// ffmpeg's path and whether it encodes Opus; none without ffmpeg (asked again after 60 s).
std::optional<std::pair<std::filesystem::path, bool>> ffmpeg_a_libopus(EtatPartageMusique& etat);

} // namespace zizuze::musique::partage
