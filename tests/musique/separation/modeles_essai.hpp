// The small ONNX models of the separation tests, made by modeles_essai.py into a folder of
// the test, and their pins (size and SHA-256) as the program's test builds read them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zizuze::test {

// Makes identite.onnx, moitie.onnx, complet.onnx and complet_{entree,sortie}.f32 in the folder.
void faire_modeles_essai(const std::filesystem::path& dossier);

// "taille:sha256,taille:sha256" for the voice model then the accompaniment model.
std::string epingles_essai(const std::filesystem::path& voix, const std::filesystem::path& accompagnement);

std::vector<float> lire_flottants(const std::filesystem::path& chemin);

// n stereo frames of 16-bit PCM: a 440 Hz tone on the left, 660 Hz on the right, with noise.
std::vector<std::uint8_t> pcm_essai(std::size_t n);

} // namespace zizuze::test
