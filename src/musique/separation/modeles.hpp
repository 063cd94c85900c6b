// The two model files the separation expects ("vocals.onnx", "accompaniment.onnx"): their
// sizes and SHA-256 digests are build settings; installing a file the page downloaded.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zizuze::musique::separation {

struct ModeleIa {
    std::string nom;
    std::uint64_t taille = 0;
    std::string empreinte; // 64 lower-case hexadecimal digits
};

// Voice first, accompaniment second. Test builds take the pins of their own synthetic
// models from ZIZUZE_MODELES_IA_ESSAI ("taille:sha256,taille:sha256").
std::vector<ModeleIa> modeles_ia();

// Both files present with exactly their expected sizes (the digest is checked at install).
bool modeles_installes(const std::filesystem::path& dossier);

std::string empreinte_sha256(std::span<const std::uint8_t> octets);

// Recognises the bytes as one of the expected models, stores them under its name and
// answers that name.
std::expected<std::string, std::string> installer_modele_separation(std::span<const std::uint8_t> octets,
                                                                    const std::filesystem::path& dossier);

} // namespace zizuze::musique::separation
