// A library subtitle as text, by its catalogue id: a file beside a video (ASS and SSA through
// ffmpeg), or a track of a video extracted once and kept in "<data>/mediatheque/soustitres".
#pragma once

#include "mediatheque/enregistrements/etat.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace zizuze::mediatheque::sous_titres {

inline constexpr std::uint64_t SOUS_TITRE_TAILLE_MAX = 8 * 1024 * 1024;

// The cache file of a track: 24 hex digits of SHA-256("{virtual}:{index}:{size}:{mtime s}").
std::filesystem::path sous_titre_cache_chemin(const std::filesystem::path& dossier_donnees, const std::string& virtuel,
                                              std::uint64_t index, std::uint64_t taille, std::uint64_t modifie_s);

// Takes the lock only to copy the table entry, the folders and the tool paths.
std::expected<std::string, std::string> sous_titre_lire_fichier(mediatheque::ContexteMediatheque& contexte,
                                                                const std::string& id);

} // namespace zizuze::mediatheque::sous_titres
