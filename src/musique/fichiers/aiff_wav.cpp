#include "musique/fichiers/aiff_wav.hpp"
#include "musique/fichiers/octets.hpp"

#include <cmath>
#include <cstring>
#include <optional>
#include <sys/stat.h>

#include <fmt/format.h>

#include "coquille/erreurs.hpp"
#include "coquille/reponses.hpp"

namespace zizuze::musique {

namespace {

std::uint16_t be16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// 80-bit IEEE extended, as AIFF stores its sample rate; none when not a whole positive rate.
std::optional<std::uint32_t> frequence_etendue(const std::uint8_t* p)
{
    int exposant = ((p[0] & 0x7f) << 8) | p[1];
    if (p[0] & 0x80)
        return std::nullopt;
    std::uint64_t mantisse = 0;
    for (int i = 0; i < 8; ++i)
        mantisse = (mantisse << 8) | p[2 + i];
    if (mantisse == 0)
        return std::nullopt;
    int decalage = exposant - 16383 - 63;
    if (decalage > 0 || decalage < -63)
        return std::nullopt;
    long double v = std::ldexp(static_cast<long double>(mantisse), decalage);
    if (v < 1 || v > 4294967295.0L)
        return std::nullopt;
    return static_cast<std::uint32_t>(std::llround(v));
}

void le16(std::vector<std::uint8_t>& o, std::uint16_t v)
{
    o.push_back(static_cast<std::uint8_t>(v));
    o.push_back(static_cast<std::uint8_t>(v >> 8));
}

void le32(std::vector<std::uint8_t>& o, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void texte4(std::vector<std::uint8_t>& o, const char* t)
{
    o.insert(o.end(), t, t + 4);
}

} // namespace

std::expected<WavConverti, std::string> aiff_vers_wav(std::span<const std::uint8_t> a)
{
    const std::string illisible = "AIFF illisible (0 canaux, 0 bits, 0 Hz)";
    if (a.size() < 12 || std::memcmp(a.data(), "FORM", 4) != 0)
        return std::unexpected(illisible);
    bool aifc = std::memcmp(a.data() + 8, "AIFC", 4) == 0;
    if (!aifc && std::memcmp(a.data() + 8, "AIFF", 4) != 0)
        return std::unexpected(illisible);

    std::uint16_t canaux = 0, bits = 0;
    std::uint32_t trames = 0;
    std::optional<std::uint32_t> frequence;
    bool comm = false, petit_boutiste = false;
    std::span<const std::uint8_t> son;
    bool ssnd = false;
    std::size_t pos = 12;
    while (a.size() - pos >= 8) {
        const std::uint8_t* h = a.data() + pos;
        std::uint64_t taille = be32(h + 4);
        std::uint64_t reste = a.size() - pos - 8;
        std::uint64_t utile = std::min(taille, reste); // a cut last chunk still counts
        auto corps = a.subspan(pos + 8, static_cast<std::size_t>(utile));
        if (std::memcmp(h, "COMM", 4) == 0 && corps.size() >= 18) {
            comm = true;
            canaux = be16(corps.data());
            trames = be32(corps.data() + 2);
            bits = be16(corps.data() + 6);
            frequence = frequence_etendue(corps.data() + 8);
            if (aifc) {
                if (corps.size() < 22)
                    return std::unexpected(illisible);
                std::string type(reinterpret_cast<const char*>(corps.data() + 18), 4);
                if (type == "sowt")
                    petit_boutiste = true;
                else if (type != "NONE" && type != "twos")
                    return std::unexpected(fmt::format("AIFF-C compressé ({}) : non pris en charge", type));
            }
        } else if (std::memcmp(h, "SSND", 4) == 0 && corps.size() >= 8) {
            std::uint64_t decalage = be32(corps.data());
            if (decalage > corps.size() - 8)
                return std::unexpected(illisible);
            son = corps.subspan(8 + static_cast<std::size_t>(decalage));
            ssnd = true;
        }
        std::uint64_t avance = 8 + taille + (taille & 1);
        if (avance > a.size() - pos)
            break;
        pos += static_cast<std::size_t>(avance);
    }
    std::uint32_t hz = frequence.value_or(0);
    if (!comm || !ssnd || canaux == 0 || canaux > 32 || !frequence || bits == 0 || bits > 32)
        return std::unexpected(fmt::format("AIFF illisible ({} canaux, {} bits, {} Hz)", canaux, bits, hz));
    std::uint32_t octets_ech = (bits + 7u) / 8u;
    std::uint64_t bloc = static_cast<std::uint64_t>(octets_ech) * canaux;
    std::uint64_t donnees = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(trames), bloc, &donnees) || donnees > son.size())
        donnees = son.size() - son.size() % bloc; // what the file really holds
    if (donnees > 0xffffffffULL - ENTETE_WAV_CONVERTI)
        return std::unexpected(fmt::format("taille refusée : {} octets", donnees));
    std::uint64_t debit = static_cast<std::uint64_t>(hz) * bloc;
    if (debit > 0xffffffffULL)
        return std::unexpected(fmt::format("AIFF illisible ({} canaux, {} bits, {} Hz)", canaux, bits, hz));

    WavConverti w;
    auto& o = w.octets;
    o.reserve(ENTETE_WAV_CONVERTI + static_cast<std::size_t>(donnees));
    texte4(o, "RIFF");
    le32(o, static_cast<std::uint32_t>(ENTETE_WAV_CONVERTI - 8 + donnees));
    texte4(o, "WAVE");
    texte4(o, "fmt ");
    le32(o, 40);
    le16(o, 0xFFFE);
    le16(o, canaux);
    le32(o, hz);
    le32(o, static_cast<std::uint32_t>(debit));
    le16(o, static_cast<std::uint16_t>(bloc));
    le16(o, static_cast<std::uint16_t>(octets_ech * 8));
    le16(o, 22);
    le16(o, bits);
    le32(o, 0); // no speaker positions
    static constexpr std::uint8_t PCM[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    o.insert(o.end(), std::begin(PCM), std::end(PCM));
    texte4(o, "data");
    le32(o, static_cast<std::uint32_t>(donnees));
    const std::uint8_t* s = son.data();
    for (std::uint64_t i = 0; i < donnees; i += octets_ech) {
        if (octets_ech == 1) {
            o.push_back(static_cast<std::uint8_t>(s[i] ^ 0x80)); // WAV 8-bit is unsigned
        } else if (petit_boutiste) {
            o.insert(o.end(), s + i, s + i + octets_ech);
        } else {
            for (std::uint32_t k = octets_ech; k-- > 0;)
                o.push_back(s[i + k]);
        }
    }
    w.duree_ms = bloc && hz ? donnees / bloc * 1000 / hz : 0;
    return w;
}

std::expected<WavConverti, std::string> lire_pcm_wav_aiff(const std::filesystem::path& chemin, std::string_view format)
{
    if (format != "aif" && format != "aiff")
        return std::unexpected(fmt::format("aucune conversion pour le format {}", format));
    struct stat st{};
    if (::stat(chemin.c_str(), &st) != 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    auto taille = static_cast<std::uint64_t>(st.st_size);
    if (taille > AIFF_MAX)
        return std::unexpected(fmt::format("taille refusée : {} octets", taille));
    std::vector<std::uint8_t> octets(static_cast<std::size_t>(taille));
    auto n = coquille::lire_a_position(chemin, 0, octets);
    if (!n)
        return std::unexpected(n.error());
    octets.resize(*n);
    return aiff_vers_wav(octets);
}

} // namespace zizuze::musique
