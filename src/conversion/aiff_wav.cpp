#include "conversion/aiff_wav.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "coquille/erreurs.hpp"
#include "coquille/texte.hpp"

namespace zizuze::conversion {

namespace {

std::uint16_t be16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t be32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

bool egal4(const std::uint8_t* p, const char* t)
{
    return std::memcmp(p, t, 4) == 0;
}

// The integer part of an 80-bit extended number, sign ignored, as 32 bits; 0 outside the
// exponents of 1 to 2^64.
std::uint32_t frequence(const std::uint8_t* p)
{
    const unsigned e = ((p[0] & 0x7Fu) << 8) | p[1];
    std::uint64_t m = 0;
    for (int i = 0; i < 8; ++i)
        m = (m << 8) | p[2 + i];
    if (e < 16383 || e > 16446)
        return 0;
    return static_cast<std::uint32_t>(m >> (16446 - e));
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

void texte(std::vector<std::uint8_t>& o, const char* t)
{
    o.insert(o.end(), t, t + std::strlen(t));
}

} // namespace

std::expected<WavDeAiff, std::string> aiff_octets_en_wav(std::span<const std::uint8_t> a)
{
    if (a.size() < 12 || !egal4(a.data(), "FORM") || (!egal4(a.data() + 8, "AIFF") && !egal4(a.data() + 8, "AIFC")))
        return std::unexpected("ce n'est pas un fichier AIFF");
    if (a.size() < 20)
        return std::unexpected("AIFF sans données");
    const bool aifc = egal4(a.data() + 8, "AIFC");

    std::uint16_t canaux = 0, bits = 0;
    std::uint32_t hz = 0;
    bool petit_boutiste = false;
    bool donnees_presentes = false;
    std::span<const std::uint8_t> donnees;
    std::uint64_t pos = 12;
    while (a.size() - pos >= 8) {
        const std::uint8_t* h = a.data() + pos;
        const std::uint64_t taille = be32(h + 4);
        const std::uint64_t debut = pos + 8;
        // A body that runs past the end of the file is cut there.
        const auto corps = a.subspan(debut, static_cast<std::size_t>(std::min<std::uint64_t>(taille, a.size() - debut)));
        if (egal4(h, "SSND") && corps.size() >= 8) {
            const std::uint64_t depart = 8 + static_cast<std::uint64_t>(be32(corps.data()));
            donnees_presentes = depart <= corps.size();
            donnees = donnees_presentes ? corps.subspan(static_cast<std::size_t>(depart)) : std::span<const std::uint8_t>();
        } else if (egal4(h, "COMM") && corps.size() >= 18) {
            canaux = be16(corps.data());
            bits = be16(corps.data() + 6);
            hz = frequence(corps.data() + 8);
            petit_boutiste = false;
            if (aifc) {
                if (corps.size() < 22)
                    return std::unexpected("AIFF-C sans type de compression");
                const std::uint8_t* t = corps.data() + 18;
                if (egal4(t, "sowt"))
                    petit_boutiste = true;
                else if (!egal4(t, "NONE") && !egal4(t, "twos"))
                    return std::unexpected(fmt::format(
                        "AIFF-C compressé ({}) : non pris en charge",
                        coquille::texte_depuis_octets(std::string_view(reinterpret_cast<const char*>(t), 4))));
            }
        }
        const std::uint64_t suivant = debut + taille + (taille & 1);
        if (suivant > a.size())
            break;
        pos = suivant;
    }
    if (!donnees_presentes)
        return std::unexpected("AIFF sans données");
    if (canaux == 0 || hz == 0 || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return std::unexpected(fmt::format("AIFF illisible ({} canaux, {} bits, {} Hz)", canaux, bits, hz));

    const std::uint32_t octets_echantillon = bits / 8u;
    const std::uint64_t bloc = static_cast<std::uint64_t>(canaux) * octets_echantillon;
    const std::uint64_t trames = donnees.size() / bloc;
    const std::uint64_t taille_donnees = trames * bloc;
    const bool etendu = canaux > 2 || bits > 16;
    const std::uint64_t bourrage = taille_donnees & 1;
    // Sizes past 32 bits cannot be written in a RIFF header.
    if (taille_donnees + bourrage + 60 > 0xFFFFFFFFull)
        return std::unexpected(fmt::format("AIFF illisible ({} canaux, {} bits, {} Hz)", canaux, bits, hz));

    WavDeAiff w;
    auto& o = w.octets;
    o.reserve((etendu ? 68 : 44) + static_cast<std::size_t>(taille_donnees + bourrage));
    texte(o, "RIFF");
    // The pad byte after an odd data chunk belongs to the RIFF body.
    le32(o, static_cast<std::uint32_t>((etendu ? 60 : 36) + taille_donnees + bourrage));
    texte(o, "WAVEfmt ");
    le32(o, etendu ? 40 : 16);
    le16(o, etendu ? 0xFFFE : 1);
    le16(o, canaux);
    le32(o, hz);
    le32(o, static_cast<std::uint32_t>(static_cast<std::uint64_t>(hz) * bloc));
    le16(o, static_cast<std::uint16_t>(bloc));
    le16(o, bits);
    if (etendu) {
        le16(o, 22);
        le16(o, bits);
        le32(o, 0);
        static constexpr std::uint8_t PCM[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        o.insert(o.end(), std::begin(PCM), std::end(PCM));
    }
    texte(o, "data");
    le32(o, static_cast<std::uint32_t>(taille_donnees));
    const std::uint8_t* s = donnees.data();
    if (octets_echantillon == 1) {
        for (std::uint64_t i = 0; i < taille_donnees; ++i)
            o.push_back(static_cast<std::uint8_t>(s[i] + 128u)); // signed AIFF bytes, unsigned WAV ones
    } else if (petit_boutiste) {
        o.insert(o.end(), s, s + taille_donnees);
    } else {
        for (std::uint64_t i = 0; i < taille_donnees; i += octets_echantillon)
            for (std::uint32_t k = octets_echantillon; k-- > 0;)
                o.push_back(s[i + k]);
    }
    if (bourrage)
        o.push_back(0);
    w.duree_ms = trames * 1000 / hz;
    return w;
}

std::expected<WavDeAiff, std::string> aiff_en_wav(const std::filesystem::path& chemin, std::string_view extension)
{
    if (extension != "aif" && extension != "aiff")
        return std::unexpected("aucune conversion pour le format " + std::string(extension));
    const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return std::unexpected(coquille::texte_erreur_systeme(e));
    }
    if (static_cast<std::uint64_t>(st.st_size) > TAILLE_MAX_AIFF) {
        ::close(fd);
        return std::unexpected("fichier AIFF trop lourd (2 Gio au plus)");
    }
    std::vector<std::uint8_t> octets(static_cast<std::size_t>(st.st_size));
    std::size_t lus = 0;
    while (lus < octets.size()) {
        const ssize_t n = ::read(fd, octets.data() + lus, octets.size() - lus);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return std::unexpected(coquille::texte_erreur_systeme(e));
        }
        if (n == 0)
            break;
        lus += static_cast<std::size_t>(n);
    }
    ::close(fd);
    octets.resize(lus);
    return aiff_octets_en_wav(octets);
}

} // namespace zizuze::conversion
