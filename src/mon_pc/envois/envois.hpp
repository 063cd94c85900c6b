// Uploads from the phone: a hidden partial file grown chunk by chunk inside its destination,
// resumed where it stopped, then checked by its digest and given a free final name without
// ever replacing a file. Every step works beneath the destination's own descriptor, so a
// link planted on the way leads nowhere.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "dossiers_gardes/descripteur.hpp"
#include "mon_pc/etat.hpp"

namespace zizuze::mon_pc {

inline constexpr std::uint64_t MARGE_ESPACE = 209715200;            // kept free on the volume
inline constexpr std::uint64_t ENVOI_TAILLE_MAX = 274877906944ULL;  // 256 GiB
inline constexpr std::size_t NOM_OCTETS_MAX = 240;                  // with " (n)" or a random tag
inline constexpr std::int64_t PARTIEL_PERIME_S = 604800;            // 7 days
inline constexpr std::size_t BALAYAGE_ENTREES_MAX = 20000;

// Where an upload is to land, chosen and checked by the deposit or the backup.
struct DestinationEnvoi {
    fs::path chemin;
    fs::path racine; // the chemin must stay inside it
    OrigineEnvoi origine = OrigineEnvoi::partage;
    std::string dossier; // the shared folder's id, for OrigineEnvoi::partage
};

// A safe name cut at whole UTF-8 sequences (a short extension kept) so that, with " (n)" or
// a random tag added, it stays within NOM_OCTETS_MAX bytes.
std::string borner_nom(const std::string& nom);

// Available and total bytes of the volume, none when unknown.
std::optional<std::pair<std::uint64_t, std::uint64_t>> espace_disque(const fs::path& chemin);

// The folder opened path-only, its last component not followed, proven inside racine and
// outside the deny list by the path the kernel gives for it.
ResultatMonPc<dossiers_gardes::Fd> ouvrir_destination(const fs::path& chemin, const fs::path& racine,
                                                      const std::vector<fs::path>& interdits);

// Opens (or resumes) an upload: {"deja": bytes already there, "up": its id}.
ResultatMonPc<nlohmann::json> commencer_envoi(MonPc& m, const SessionTelephone& s, const std::string& session,
                                              const DestinationEnvoi& dest, const std::string& nom,
                                              std::uint64_t taille, std::string_view cle,
                                              std::optional<std::string> complement, std::string etiquette);

// Writes one chunk at debut; the next offset.
ResultatMonPc<std::uint64_t> ecrire_morceau(MonPc& m, const std::string& session, const std::string& up,
                                            std::uint64_t debut, std::span<const std::uint8_t> morceau);

// Moves the partial file of the folder to nom, or "{stem} ({n}).{ext}" when taken, claiming
// the name atomically (an existing entry is never replaced); the final name.
ResultatMonPc<std::string> placer_sous_nom_libre(int dossier, const std::string& partiel, const std::string& nom);

// "deposer-fin" and "sauver-fin": size and digest checked, the file placed, then journalled
// (a deposit) or recorded in the phone's backup index (a photo). {"nom", "verifie": true}.
ResultatMonPc<nlohmann::json> terminer_envoi(MonPc& m, const std::string& session, const std::string& up,
                                             std::string_view sha256);

} // namespace zizuze::mon_pc
