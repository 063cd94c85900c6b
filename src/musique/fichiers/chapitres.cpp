#include "musique/fichiers/chapitres.hpp"
#include "musique/fichiers/octets.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "coquille/reponses.hpp"
#include "coquille/texte.hpp"

namespace zizuze::musique {

namespace {

std::uint64_t be64(const std::uint8_t* p)
{
    return (static_cast<std::uint64_t>(be32(p)) << 32) | be32(p + 4);
}

std::uint32_t synchsafe(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0] & 0x7f) << 21) | (static_cast<std::uint32_t>(p[1] & 0x7f) << 14) |
           (static_cast<std::uint32_t>(p[2] & 0x7f) << 7) | static_cast<std::uint32_t>(p[3] & 0x7f);
}

std::string latin1(std::span<const std::uint8_t> o)
{
    std::string t;
    for (std::uint8_t c : o) {
        if (c == 0)
            break;
        coquille::ajouter_utf8(t, c);
    }
    return t;
}

// UTF-16 code units up to the first zero unit, invalid sequences replaced.
std::string utf16(std::span<const std::uint8_t> o, bool petit_boutiste)
{
    std::string t;
    std::size_t n = o.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        auto u = [&](std::size_t k) {
            return petit_boutiste ? static_cast<char16_t>(o[2 * k] | (o[2 * k + 1] << 8))
                                  : static_cast<char16_t>((o[2 * k] << 8) | o[2 * k + 1]);
        };
        char16_t c = u(i);
        if (c == 0)
            break;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n) {
            char16_t d = u(i + 1);
            if (d >= 0xDC00 && d <= 0xDFFF) {
                coquille::ajouter_utf8(t, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (d - 0xDC00));
                ++i;
                continue;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF)
            coquille::ajouter_utf8(t, 0xFFFD);
        else
            coquille::ajouter_utf8(t, c);
    }
    return t;
}

std::string titre_tit2(std::span<const std::uint8_t> d)
{
    std::uint8_t codage = d[0];
    auto texte = d.subspan(1);
    switch (codage) {
    case 1: {
        if (d.size() <= 2)
            return {};
        bool petit = true;
        if (texte.size() >= 2 && texte[0] == 0xFF && texte[1] == 0xFE) {
            texte = texte.subspan(2);
        } else if (texte.size() >= 2 && texte[0] == 0xFE && texte[1] == 0xFF) {
            petit = false;
            texte = texte.subspan(2);
        }
        if (texte.size() < 2)
            return {};
        return utf16(texte, petit);
    }
    case 2:
        if (d.size() <= 2)
            return {};
        return utf16(texte, false);
    case 3: {
        auto z = std::find(texte.begin(), texte.end(), std::uint8_t{0});
        return coquille::texte_depuis_octets(
            std::string_view(reinterpret_cast<const char*>(texte.data()), static_cast<std::size_t>(z - texte.begin())));
    }
    default:
        return latin1(texte);
    }
}

} // namespace

std::vector<TrameId3> id3v2_trames(std::span<const std::uint8_t> zone, std::uint8_t version)
{
    std::vector<TrameId3> trames;
    std::size_t pos = 0;
    while (zone.size() - pos >= 10) {
        const std::uint8_t* p = zone.data() + pos;
        if (p[0] == 0)
            break;
        std::uint64_t taille = version >= 4 ? synchsafe(p + 4) : be32(p + 4);
        std::uint64_t reste = zone.size() - pos - 10;
        if (taille == 0 || taille > reste)
            break;
        TrameId3 t;
        std::memcpy(t.id.data(), p, 4);
        t.donnees = zone.subspan(pos + 10, static_cast<std::size_t>(taille));
        trames.push_back(t);
        pos += 10 + static_cast<std::size_t>(taille);
    }
    return trames;
}

std::vector<ChapitreMusique> id3v2_chapitres(const std::vector<TrameId3>& trames, std::uint8_t version)
{
    std::vector<ChapitreMusique> chapitres;
    for (const auto& t : trames) {
        if (chapitres.size() == CHAPITRES_MAX)
            break;
        if (std::memcmp(t.id.data(), "CHAP", 4) != 0)
            continue;
        auto z = std::find(t.donnees.begin(), t.donnees.end(), std::uint8_t{0});
        if (z == t.donnees.end())
            continue;
        std::size_t apres = static_cast<std::size_t>(z - t.donnees.begin()) + 1;
        if (t.donnees.size() - apres < 16)
            continue;
        ChapitreMusique c;
        c.debutMs = be32(t.donnees.data() + apres);
        for (const auto& s : id3v2_trames(t.donnees.subspan(apres + 16), version)) {
            if (std::memcmp(s.id.data(), "TIT2", 4) == 0 && !s.donnees.empty()) {
                c.titre = std::string(coquille::rogner(titre_tit2(s.donnees)));
                break;
            }
        }
        chapitres.push_back(std::move(c));
    }
    return chapitres;
}

std::vector<ChapitreMusique> chapitres_id3v2_fichier(const std::filesystem::path& chemin)
{
    std::uint8_t entete[10];
    auto n = coquille::lire_a_position(chemin, 0, entete);
    if (!n || *n != 10 || std::memcmp(entete, "ID3", 3) != 0)
        return {};
    std::uint64_t taille = std::min<std::uint64_t>(synchsafe(entete + 6), ID3V2_MAX);
    std::vector<std::uint8_t> tag(static_cast<std::size_t>(taille + 10));
    auto lus = coquille::lire_a_position(chemin, 0, tag);
    if (!lus || *lus < 10 || std::memcmp(tag.data(), "ID3", 3) != 0)
        return {};
    std::uint8_t version = tag[3];
    if (version != 3 && version != 4)
        return {};
    std::size_t zone = static_cast<std::size_t>(std::min<std::uint64_t>(taille, *lus - 10));
    auto trames = id3v2_trames(std::span<const std::uint8_t>(tag.data() + 10, zone), version);
    return id3v2_chapitres(trames, version);
}

std::optional<std::vector<std::uint8_t>> mp4_lire_moov(const std::filesystem::path& chemin)
{
    struct stat st{};
    if (::stat(chemin.c_str(), &st) != 0)
        return std::nullopt;
    const auto s = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t pos = 0;
    while (s >= 8 && pos <= s - 8) {
        std::uint8_t h[16];
        auto n = coquille::lire_a_position(chemin, pos, h);
        if (!n || *n < 8)
            return std::nullopt;
        std::uint64_t taille = be32(h);
        std::uint64_t entete = 8;
        if (taille == 1 && *n == 16) {
            taille = be64(h + 8);
            entete = 16;
        } else if (taille == 0) {
            taille = s - pos;
        }
        if (taille < entete)
            return std::nullopt;
        if (std::memcmp(h + 4, "moov", 4) == 0) {
            if (taille > MOOV_MAX)
                return std::nullopt;
            std::vector<std::uint8_t> moov(static_cast<std::size_t>(taille));
            auto lus = coquille::lire_a_position(chemin, pos, moov);
            if (!lus)
                return std::nullopt;
            moov.resize(*lus);
            return moov;
        }
        if (taille > s - pos)
            return std::nullopt; // past the end: no further box
        pos += taille;
    }
    return std::nullopt;
}

std::vector<ChapitreMusique> mp4_chapitres_chpl(std::span<const std::uint8_t> moov)
{
    std::vector<ChapitreMusique> chapitres;
    static constexpr std::uint8_t CHPL[4] = {'c', 'h', 'p', 'l'};
    auto it = std::search(moov.begin(), moov.end(), std::begin(CHPL), std::end(CHPL));
    if (it == moov.end())
        return chapitres;
    std::size_t type = static_cast<std::size_t>(it - moov.begin());
    if (type < 4)
        return chapitres;
    std::size_t debut = type - 4;
    std::uint64_t taille = be32(moov.data() + debut);
    std::size_t fin = taille > moov.size() - debut ? moov.size() : debut + static_cast<std::size_t>(taille);
    // After the type: version, flags and 4 reserved bytes, then the count.
    std::size_t pos_compte = type + 12;
    if (pos_compte >= moov.size())
        return chapitres;
    std::size_t compte = moov[pos_compte];
    std::size_t pos = pos_compte + 1;
    while (chapitres.size() < compte && pos < fin && fin - pos >= 9) {
        std::uint64_t debut100ns = be64(moov.data() + pos);
        std::size_t lg = moov[pos + 8];
        if (fin - pos - 9 < lg)
            break;
        auto titre = std::string_view(reinterpret_cast<const char*>(moov.data() + pos + 9), lg);
        chapitres.push_back(
            ChapitreMusique{debut100ns / 10000, std::string(coquille::rogner(coquille::texte_depuis_octets(titre)))});
        pos += 9 + lg;
    }
    return chapitres;
}

} // namespace zizuze::musique
