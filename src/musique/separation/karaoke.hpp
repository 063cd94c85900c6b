// Finishing a karaoke from the two stems the page prepared, and saving one from the track's
// four-channel separation (computed here or sent as the studio version).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cadre/ipc.hpp"

namespace zizuze::musique::separation {

struct TitresKaraoke {
    std::string titre, artiste, album;
};

// The file work of a finish in the karaoke folder: publishes "{id}.acc.pret" and
// "{id}.voix.pret" (both checked before either moves; a stem already published by an
// interrupted finish stands for its missing prepared file), removes "{id}.wav", writes the
// lyrics and the document; answers the entry shown to the page.
std::expected<nlohmann::json, std::string> finir_karaoke(const std::filesystem::path& dossier, const std::string& id,
                                                        const std::optional<std::string>& paroles,
                                                        const nlohmann::json& ancien, const TitresKaraoke& titres,
                                                        bool studio);

// The file work of a save: copies the source WAV to "{id}.wav", writes or removes the lyrics
// and writes the document.
std::expected<nlohmann::json, std::string> enregistrer_karaoke(const std::filesystem::path& dossier,
                                                              const std::string& id,
                                                              const std::filesystem::path& source,
                                                              const std::optional<std::string>& paroles,
                                                              const TitresKaraoke& titres, bool studio);

void musique_karaoke_finir(cadre::Appel& appel);
void musique_karaoke_enregistrer(cadre::Appel& appel);

} // namespace zizuze::musique::separation
