#include "mediatheque/dictee/wav.hpp"

#include <cstring>

namespace zizuze::mediatheque::dictee {

namespace {

std::uint32_t lire32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t lire16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

RefusWav illisible()
{
    return {400, "son illisible"};
}

} // namespace

std::optional<RefusWav> dictee_verifier_wav(std::span<const std::uint8_t> wav)
{
    if (wav.size() > WAV_OCTETS_MAX)
        return RefusWav{413, "son trop long"};
    if (wav.size() <= 43 || std::memcmp(wav.data(), "RIFF", 4) != 0 || std::memcmp(wav.data() + 8, "WAVE", 4) != 0)
        return illisible();
    bool format = false;
    std::size_t pos = 12;
    for (;;) {
        if (wav.size() - pos < 8)
            return illisible();
        const std::uint8_t* tete = wav.data() + pos;
        const std::uint64_t taille = lire32(tete + 4);
        const std::size_t donnees = pos + 8;
        const std::size_t reste = wav.size() - donnees;
        if (std::memcmp(tete, "fmt ", 4) == 0) {
            // Every field read must lie inside both the chunk and the file.
            if (taille < 16 || reste < 16 || lire16(wav.data() + donnees) != 1 || lire16(wav.data() + donnees + 2) != 1 ||
                lire32(wav.data() + donnees + 4) != 16000 || lire16(wav.data() + donnees + 14) != 16)
                return RefusWav{400, "son : PCM 16 kHz mono 16 bits attendu"};
            format = true;
        } else if (std::memcmp(tete, "data", 4) == 0) {
            if (!format)
                return illisible();
            const std::uint64_t longueur = std::min<std::uint64_t>(taille, reste);
            if (longueur > ECHANTILLONS_OCTETS_MAX)
                return RefusWav{413, "son trop long"};
            if (longueur < ECHANTILLONS_OCTETS_MIN)
                return RefusWav{400, "son trop court"};
            return std::nullopt;
        }
        const std::uint64_t suivant = donnees + taille + (taille & 1);
        if (suivant > wav.size())
            return illisible();
        pos = static_cast<std::size_t>(suivant);
    }
}

} // namespace zizuze::mediatheque::dictee
