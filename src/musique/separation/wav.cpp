#include "musique/separation/wav.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zizuze::musique::separation {

namespace {

void u16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void u32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

std::int16_t echantillon_16(float v)
{
    if (std::isnan(v))
        return 0;
    v = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
    v += v < 0 ? -0.49999997f : 0.49999997f;
    const float t = std::trunc(v);
    return static_cast<std::int16_t>(std::clamp(t, -32768.0f, 32767.0f));
}

std::expected<std::vector<std::uint8_t>, std::string> wav_quatre_canaux(const Pistes& pistes)
{
    const std::uint64_t n = pistes.canaux[0].size();
    for (const auto& c : pistes.canaux)
        if (c.size() != n)
            return std::unexpected(std::string("canaux de longueurs différentes"));
    // 60 + 8n must fit the RIFF size field.
    if (n > (UINT32_MAX - 60) / 8)
        return std::unexpected(std::string("titre trop long pour un fichier WAV"));
    const auto donnees = static_cast<std::uint32_t>(8 * n);
    std::vector<std::uint8_t> o(ENTETE_WAV_QUATRE + donnees);
    std::uint8_t* p = o.data();
    std::memcpy(p, "RIFF", 4);
    u32(p + 4, 60 + donnees);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    u32(p + 16, 40);
    u16(p + 20, 0xFFFE);
    u16(p + 22, 4);
    u32(p + 24, 44100);
    u32(p + 28, 352800);
    u16(p + 32, 8);
    u16(p + 34, 16);
    u16(p + 36, 22);
    u16(p + 38, 16);
    u32(p + 40, 0x33);
    static const std::uint8_t PCM[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::memcpy(p + 44, PCM, 16);
    std::memcpy(p + 60, "data", 4);
    u32(p + 64, donnees);
    std::uint8_t* d = p + ENTETE_WAV_QUATRE;
    for (std::uint64_t i = 0; i < n; ++i)
        for (const auto& c : pistes.canaux) {
            u16(d, static_cast<std::uint16_t>(echantillon_16(c[i])));
            d += 2;
        }
    return o;
}

} // namespace zizuze::musique::separation
