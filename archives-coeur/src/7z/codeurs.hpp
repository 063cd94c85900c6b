// The coders of 7z folders that have no ready-made library reader: AES-256 (SHA-256 key
// derivation), BCJ2 and PPMd variant H. Each reads its packed inputs and yields its output.
#pragma once

#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/7z/decodeur.hpp"
#include "archives_coeur/7z/modele.hpp"

#include <array>
#include <memory>
#include <span>

namespace zizuze::archives::sz {

// The cost (2^puissance rounds) and salt of the 7z key derivation, read from the coder's
// properties; an IV is 16 bytes, zero-padded.
struct ParametresAes {
    unsigned puissance = 0;
    std::vector<std::uint8_t> sel;
    std::array<std::uint8_t, 16> iv{};
};
ResultatSz<ParametresAes> lire_parametres_aes(std::span<const std::uint8_t> proprietes);
std::vector<std::uint8_t> ecrire_parametres_aes(const ParametresAes& p);

// SHA-256 over 2^puissance rounds of salt, password (UTF-16LE) and a 64-bit counter;
// puissance 0x3F means salt and password copied as the key.
std::array<std::uint8_t, 32> deriver_cle_7z(unsigned puissance, std::span<const std::uint8_t> sel,
                                            std::span<const std::uint8_t> mdp);

// Highest cost accepted when reading (each step doubles the time).
inline constexpr unsigned puissance_aes_max = 24;

ResultatSz<std::unique_ptr<Lecteur>> lecteur_aes(Lecteur& entree, std::span<const std::uint8_t> proprietes,
                                                 CacheCles& cles);

// Inputs in the folder's order: main stream, calls, jumps, range-coded selectors.
std::unique_ptr<Lecteur> lecteur_bcj2(Lecteur& principal, Lecteur& appels, Lecteur& sauts, Lecteur& selecteurs);

// PPMd variant H with the 7z range coder; `taille` is the output size (the stream has no end mark).
ResultatSz<std::unique_ptr<Lecteur>> lecteur_ppmd(Lecteur& entree, std::span<const std::uint8_t> proprietes,
                                                  std::uint64_t taille);

} // namespace zizuze::archives::sz
