// Deflate64 ("enhanced deflate", zip method 9): deflate with a 64 KiB window, length code
// 285 carrying 16 extra bits and the distance codes 30 and 31. No system library reads it,
// hence this inflater. It pulls its input from a reader; damaged data fails as Corrompue
// carried through the I/O error, input that ends before the last block as an unexpected end.
#pragma once

#include "archives_coeur/base/flux.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace zizuze::archives {

class InflateurDeflate64 final : public Lecteur {
public:
    explicit InflateurDeflate64(Lecteur& source);
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> tampon) override;
    // Compressed bytes consumed up to the end of the stream (valid once finished).
    std::uint64_t consommes() const { return consommes_ - nbits_ / 8; }

    struct Huffman {
        std::array<std::uint16_t, 16> compte{};
        std::array<std::uint16_t, 320> symbole{};
        // Codes of at most 10 bits by their next 10 stream bits: symbol << 4 | length; 0 = longer.
        std::array<std::uint16_t, 1024> rapide{};
    };

private:
    ResultatEs<void> charger(int n);
    ResultatEs<void> charger_si_possible(int n);
    ResultatEs<std::uint32_t> bits(int n);
    ResultatEs<int> decoder(const Huffman& h);
    ResultatEs<void> entete_bloc();
    ResultatEs<void> tables_dynamiques();
    void sortir(std::uint8_t b, std::uint8_t* dest);

    enum class Etat : std::uint8_t { Entete, Stocke, Code, Fini };
    Lecteur& source_;
    std::vector<std::uint8_t> entree_;
    std::size_t pos_ = 0, fin_ = 0;
    std::uint64_t consommes_ = 0;  // bytes taken from the source into the bit buffer
    std::uint64_t tampon_bits_ = 0;
    int nbits_ = 0;
    std::vector<std::uint8_t> fenetre_;
    std::uint64_t total_ = 0;
    Etat etat_ = Etat::Entete;
    bool dernier_ = false;
    std::uint32_t reste_stocke_ = 0;
    std::uint32_t reste_copie_ = 0, distance_ = 0;
    Huffman longueurs_, distances_;
};

} // namespace zizuze::archives
