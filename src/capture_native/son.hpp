// Sound blocks to sound packets: interleaved stereo 32-bit float at 48 000 Hz, with the rate
// converted across blocks without a gap.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "capture_native/paquets.hpp"

namespace zizuze::capture_native {

inline constexpr std::uint32_t FREQUENCE_SON = 48000;
inline constexpr std::uint32_t FORMAT_LPCM = 1819304813; // 'lpcm'
inline constexpr std::uint32_t DRAPEAU_FLOTTANT = 1;
inline constexpr std::uint32_t DRAPEAU_PLANS = 32; // one plane per channel
// Below it a block is refused: the conversion would crawl (and never end at 0 Hz).
inline constexpr std::uint32_t FREQUENCE_SON_MIN = 1000;

// Description of a block's samples.
struct Asbd {
    double frequence = 0;
    std::uint32_t format = 0, drapeaux = 0, octets_par_paquet = 0, images_par_paquet = 0, octets_par_image = 0,
                  canaux = 0, bits = 0, reserve = 0;
};

// "Asbd { frequence: 44100.0, format: ..., reserve: 0 }"
std::string texte_asbd(const Asbd& a);

struct Plan {
    const float* echantillons = nullptr;
    std::size_t nombre = 0;
};

struct ConversionSon {
    bool etabli = false;
    std::uint32_t frequence_source = 0;
    double rapport = 0, position = 0;
    float precedente[2] = {0, 0};
};

struct ResultatSon {
    enum class Issue { refuse, rien, echantillons } issue = Issue::rien;
    std::vector<float> echantillons; // interleaved stereo at 48 000 Hz
};

// At most 8 planes are read; a plane's count is its whole 32-bit samples.
ResultatSon convertir_bloc_son(const Asbd& asbd, std::span<const Plan> plans, std::mutex& verrou,
                               ConversionSon& conversion);

Octets paquet_son(std::span<const float> echantillons, std::uint64_t us);

} // namespace zizuze::capture_native
