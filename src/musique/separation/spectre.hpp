// Voice and accompaniment from 16-bit stereo PCM: short-time Fourier transform (4096 points,
// hop 1024, periodic Hann), the two models on blocks of 512 frames, ratio masks, inverse
// transform and overlap-add. Pure computation: no file, no lock.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "musique/separation/inference.hpp"

namespace zizuze::musique::separation {

inline constexpr std::size_t TAILLE_TRAME = 4096;
inline constexpr std::size_t PAS_TRAME = 1024;

// Channel order of the result and of the file: accompaniment left, right, voice left, right.
struct Pistes {
    std::array<std::vector<float>, 4> canaux;
};

// Frames T and padded length L for n stereo frames.
std::uint64_t nombre_trames(std::uint64_t n);
std::uint64_t longueur_completee(std::uint64_t n);

using AppliquerModele = std::function<std::expected<std::vector<float>, std::string>(std::span<const float>)>;
using TestArret = std::function<bool()>;
using RapportProgres = std::function<void(std::uint64_t faites, std::uint64_t total)>;

// The models given as functions (the job passes the loaded pair; tests and the fuzz target
// pass their own).
std::expected<Pistes, std::string> separer_pistes_avec(std::span<const std::uint8_t> pcm, const AppliquerModele& voix,
                                                       const AppliquerModele& accompagnement, const TestArret& arret,
                                                       const RapportProgres& progres);

std::expected<Pistes, std::string> separer_pistes(std::span<const std::uint8_t> pcm, const ModelesSeparation& modeles,
                                                  const TestArret& arret, const RapportProgres& progres);

} // namespace zizuze::musique::separation
