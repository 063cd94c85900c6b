// Any bytes as an AIFF file: never a crash, and a success is a consistent WAV image.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "conversion/aiff_wav.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    auto w = zizuze::conversion::aiff_octets_en_wav(std::span<const std::uint8_t>(donnees, taille));
    if (!w)
        return 0;
    const auto& o = w->octets;
    if (o.size() < 44 || std::memcmp(o.data(), "RIFF", 4) != 0)
        std::abort();
    const std::uint32_t riff = o[4] | (o[5] << 8) | (o[6] << 16) | (static_cast<std::uint32_t>(o[7]) << 24);
    if (riff + 8u != o.size() || (o.size() & 1) != 0)
        std::abort();
    return 0;
}
