// Virtual paths of the library ("shared folder name/relative path"), the folders the scan
// found, the picture that goes with a video or folder, the content fingerprint of a video,
// and the decoding of side text files whose encoding nobody declared.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

// One folder of the catalogue scan that holds videos.
struct DossierListe {
    std::string chemin{};  // virtual path
    std::string relatif{}; // inside its shared folder
    std::string racine{};  // name of the shared folder
    std::vector<std::string> videos{};
    std::vector<std::string> fichiers{}; // every file directly inside, in scan order
    bool racine_implicite = false;     // library keys of this folder carry no shared-folder name
};

// "a/b", or the non-empty one alone; nothing else is touched.
std::string chemin_relatif_joindre(std::string_view a, std::string_view b);
std::string chemin_virtuel_former(const DossierListe& dossier, std::string_view texte);

// Virtual path of the picture chosen for the video (its name without extension) or, without
// one, for the folder; `mots` are tried in order ("poster", "folder"... or "fanart"...).
std::optional<std::string> image_voisine_choisir(const DossierListe& dossier, const std::optional<std::string>& video,
                                                 std::span<const std::string_view> mots);
inline constexpr std::string_view MOTS_AFFICHE[] = {"poster", "folder", "cover", "movie", "affiche"};
inline constexpr std::string_view MOTS_FOND[] = {"fanart", "backdrop", "background", "fond"};
inline constexpr std::string_view MOTS_VIGNETTE[] = {"thumb"};

// 32 hex digits: keyed HMAC-SHA-256 of the size and at most 64 KiB at each end, so that a
// renamed or moved file keeps its identity and any file costs two short reads. The error is
// the system's text.
std::expected<std::string, std::string> empreinte_fichier(std::span<const std::uint8_t> cle,
                                                          const std::filesystem::path& chemin);

// UTF-8 (byte-order mark dropped) when valid, else Latin-1 with the usual Windows quotes,
// dashes, ellipsis, euro and œ.
std::string texte_decoder(std::string_view octets);

// A folder list typed by the user: "/" separators, no empty, "." or ".." component, at most
// 100 entries of 1 to 500 bytes, sorted and unique.
std::vector<std::string> dossiers_normaliser(std::span<const std::string> dossiers);
// Each shared folder followed by its first-level subfolders that hold videos.
std::vector<std::string> dossiers_arborescence(std::span<const std::string> dossiers,
                                               std::span<const DossierListe> listes);
// Videos in the folder and below it.
std::uint64_t taille_sous_dossier(std::span<const DossierListe> listes, std::string_view dossier);

} // namespace zizuze::mediatheque
