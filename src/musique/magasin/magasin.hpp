// The music store: one folder ("musique" in the framework's application data folder)
// holding the index, recordings, covers, models, karaoke tracks, lyrics, separations and
// cached conversions. These functions only name paths and test for files; none creates
// or writes anything.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::musique {

std::expected<std::filesystem::path, std::string> dossier_musique();
std::expected<std::filesystem::path, std::string> dossier_enregistrements();
std::expected<std::filesystem::path, std::string> dossier_pochettes();
std::expected<std::filesystem::path, std::string> dossier_modeles_ia();
std::expected<std::filesystem::path, std::string> dossier_karaoke();

// Makes a folder and its missing parents, each new one private (0700).
std::expected<void, std::string> creer_dossiers(const std::filesystem::path& dossier);

// A file of the store and the type it is served as.
struct FichierAudio {
    std::filesystem::path chemin;
    std::string type_mime;
};

// The recorded take of a track: "{id}.m4a" (audio/mp4), else "{id}.webm" (audio/webm).
std::optional<FichierAudio> fichier_enregistrement(std::string_view id);

struct FichierKaraoke {
    std::filesystem::path chemin;
    std::string type_mime;
    bool pistes = false; // voice and accompaniment apart
};

// "{id}.acc.webm" when "{id}.voix.webm" is there too, else "{id}.wav".
std::optional<FichierKaraoke> fichier_karaoke(std::string_view id);

// "{id}.voix.webm" when the karaoke has its two stems.
std::optional<std::filesystem::path> fichier_karaoke_voix(std::string_view id);

} // namespace zizuze::musique
