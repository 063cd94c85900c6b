// Kodi ".nfo" files beside the videos: a tolerant reader (text searches, never an XML
// parser, never a failure) and the small file that a correction leaves beside a video.
#pragma once

#include "coquille/systeme.hpp"
#include "mediatheque/catalogue/chemins_bibliotheque.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zizuze::mediatheque {

struct ActeurNfo {
    std::string nom; // never empty
    std::string role;
    bool operator==(const ActeurNfo&) const = default;
};

struct NfoLu {
    std::string balise_racine; // "movie", "tvshow", "episodedetails" or empty
    std::optional<std::string> titre;
    std::optional<std::string> titre_original;
    std::optional<std::uint16_t> annee;
    std::optional<std::string> synopsis;
    std::optional<std::string> classification;
    std::optional<std::uint32_t> duree_min;
    std::vector<std::string> genres;
    std::vector<std::string> realisateurs;
    std::vector<ActeurNfo> acteurs;
    std::optional<std::uint16_t> saison;
    std::optional<std::uint16_t> episode;
    std::optional<std::string> imdb;
    std::optional<std::string> tmdb;
    std::optional<std::string> wikidata;
    bool famille = false;
    bool operator==(const NfoLu&) const = default;
};

// The words that mark a file this program wrote (and may therefore replace).
inline constexpr std::string_view NFO_MARQUE = "Écrit par ZIZUZE";

// The ".nfo" named after `base` (any case), else `secours` ("movie.nfo", "tvshow.nfo"), in
// the folder; none when there is none, it is over 512 KiB or it cannot be read (logged).
std::optional<NfoLu> nfo_lire(std::span<const coquille::DossierVirtuel> dossiers, const DossierListe& dossier,
                              std::string_view base, std::string_view secours);
// The facts of a whole document's text.
NfoLu nfo_analyser(std::string_view texte);

std::string nfo_ecrire(std::string_view titre, std::optional<std::uint16_t> annee,
                       const std::optional<std::string>& wikidata);

// A regular file (not a link) that carries NFO_MARQUE.
bool nfo_porte_marque(const std::filesystem::path& chemin);

// Writes `contenu` as the ".nfo" at `chemin` when no file is there or the one there carries
// NFO_MARQUE; a user's own file, readable or not, is left alone (false). The write goes to an
// exclusive temporary file that is renamed over. The error is a French text.
std::expected<bool, std::string> nfo_remplacer(const std::filesystem::path& chemin, std::string_view contenu);

// (attributes text, content) of each element of that name, in document order.
std::vector<std::pair<std::string_view, std::string_view>> nfo_elements(std::string_view texte, std::string_view balise);
std::string nfo_texte(std::string_view contenu);
std::optional<std::string> nfo_champ(std::string_view texte, std::string_view balise);
std::string nfo_desechapper(std::string_view texte);
std::string nfo_echapper(std::string_view texte);
std::optional<std::string> nfo_imdb(std::string_view texte);

} // namespace zizuze::mediatheque
