// Audio files made at test time with ffmpeg's lavfi sources (and sox), for the music tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zizuze::test::musique {

// Runs ffmpeg quietly with these arguments, overwriting the output; fails the test when it fails.
void ffmpeg(const std::vector<std::string>& arguments);

// A tiny PNG or JPEG picture of one colour.
void image(const std::filesystem::path& sortie, const std::string& couleur = "red");

// An ffmetadata file with global tags and chapters (start ms, end ms, title).
struct Chapitre {
    int debut, fin;
    std::string titre;
};
std::filesystem::path meta(const std::filesystem::path& dossier, const std::vector<std::string>& globales,
                           const std::vector<Chapitre>& chapitres);

// 601 s of mono MP3 at 32 kbit/s (over 2 MiB) with three chapters (CHAP/CTOC) and the
// free item R128_TRACK_GAIN -2560.
void mp3_long(const std::filesystem::path& sortie);

} // namespace zizuze::test::musique
