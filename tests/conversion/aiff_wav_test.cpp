// AIFF and AIFF-C re-packed as WAV: files made by sox and ffmpeg give the samples sox's own
// conversion gives; hand-made files show the headers, the sample rules and the refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "conversion/aiff_wav.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
namespace fs = std::filesystem;
using Octets = std::vector<std::uint8_t>;

namespace {

std::uint32_t le32(const Octets& o, std::size_t i)
{
    return o[i] | (o[i + 1] << 8) | (o[i + 2] << 16) | (static_cast<std::uint32_t>(o[i + 3]) << 24);
}

std::uint16_t le16(const Octets& o, std::size_t i)
{
    return static_cast<std::uint16_t>(o[i] | (o[i + 1] << 8));
}

// The chunks of a RIFF WAVE image by identifier (the last of each).
std::map<std::string, Octets> morceaux_wav(const Octets& o)
{
    std::map<std::string, Octets> r;
    std::size_t i = 12;
    while (i + 8 <= o.size()) {
        const std::uint32_t n = le32(o, i + 4);
        const std::size_t fin = std::min<std::size_t>(o.size(), i + 8 + n);
        r[std::string(o.begin() + static_cast<long>(i), o.begin() + static_cast<long>(i + 4))] =
            Octets(o.begin() + static_cast<long>(i + 8), o.begin() + static_cast<long>(fin));
        i += 8 + n + (n & 1);
    }
    return r;
}

Octets lire(const fs::path& p)
{
    std::string t = test::lire_fichier(p);
    return Octets(t.begin(), t.end());
}

void lancer(const std::string& commande)
{
    ASSERT_EQ(std::system((commande + " >/dev/null 2>&1").c_str()), 0) << commande;
}

void ajouter(Octets& o, std::string_view t)
{
    o.insert(o.end(), t.begin(), t.end());
}

void be16(Octets& o, std::uint16_t v)
{
    o.push_back(static_cast<std::uint8_t>(v >> 8));
    o.push_back(static_cast<std::uint8_t>(v));
}

void be32(Octets& o, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

constexpr std::uint8_t HZ_44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};

// A hand-made file: "FORM", the form, one COMM (with `type` for AIFF-C) and one SSND.
Octets aiff(std::uint16_t canaux, std::uint16_t bits, const Octets& echantillons, std::string_view type = {},
            const std::uint8_t* hz = HZ_44100)
{
    Octets comm;
    be16(comm, canaux);
    be32(comm, 0);
    be16(comm, bits);
    comm.insert(comm.end(), hz, hz + 10);
    if (!type.empty()) {
        ajouter(comm, type);
        comm.push_back(0);
        comm.push_back(0);
    }
    Octets corps;
    ajouter(corps, "COMM");
    be32(corps, static_cast<std::uint32_t>(comm.size()));
    corps.insert(corps.end(), comm.begin(), comm.end());
    ajouter(corps, "SSND");
    be32(corps, static_cast<std::uint32_t>(8 + echantillons.size()));
    be32(corps, 0);
    be32(corps, 0);
    corps.insert(corps.end(), echantillons.begin(), echantillons.end());
    if (echantillons.size() & 1)
        corps.push_back(0);
    Octets o;
    ajouter(o, "FORM");
    be32(o, static_cast<std::uint32_t>(4 + corps.size()));
    ajouter(o, type.empty() ? "AIFF" : "AIFC");
    o.insert(o.end(), corps.begin(), corps.end());
    return o;
}

} // namespace

// Each file, made by a real tool, converts to the samples that `sox in out.wav` writes.
TEST(AiffEnWav, CommeSox)
{
    test::DossierTemporaire d;
    const std::string sine = "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.25";
    struct Cas {
        const char* nom;
        std::string commande;
    } cas[] = {
        {"sox16.aiff", "sox -n -r 44100 -c 2 -b 16 {} synth 0.2 sine 440 sine 660"},
        {"sox24.aiff", "sox -n -r 48000 -c 1 -b 24 {} synth 0.2 sine 440"},
        {"sox8.aiff", "sox -n -r 8000 -c 1 -b 8 {} synth 1001s sine 300"},
        {"sox32x6.aiff", "sox -n -r 16000 -c 6 -b 32 {} synth 0.1 sine 200"},
        {"soxc.aifc", "sox -n -r 22050 -c 2 -b 16 -t aifc {} synth 0.2 sine 500"},
        {"ff16.aiff", "ffmpeg -nostdin -y " + sine + " -ac 2 -c:a pcm_s16be {}"},
        {"ffsowt.aiff", "ffmpeg -nostdin -y " + sine + " -ac 2 -c:a pcm_s16le {}"},
        {"ff24.aiff", "ffmpeg -nostdin -y " + sine + " -c:a pcm_s24be {}"},
        {"ff8.aiff", "ffmpeg -nostdin -y " + sine + " -c:a pcm_s8 {}"},
        {"ff32.aiff", "ffmpeg -nostdin -y " + sine + " -ac 3 -c:a pcm_s32be {}"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const fs::path entree = d.chemin() / c.nom;
        lancer(fmt::format(fmt::runtime(c.commande), entree.string()));
        const fs::path temoin = d.chemin() / (std::string(c.nom) + ".wav");
        lancer(fmt::format("sox '{}' '{}'", entree.string(), temoin.string()));

        auto w = conversion::aiff_en_wav(entree, "aiff");
        ASSERT_TRUE(w) << w.error();
        auto nos = morceaux_wav(w->octets);
        auto siens = morceaux_wav(lire(temoin));
        ASSERT_TRUE(nos.count("data") && siens.count("data"));
        EXPECT_EQ(nos["data"], siens["data"]);
        // Channels, rate and bits agree too.
        EXPECT_EQ(Octets(nos["fmt "].begin() + 2, nos["fmt "].begin() + 8),
                  Octets(siens["fmt "].begin() + 2, siens["fmt "].begin() + 8));
        EXPECT_EQ(le16(nos["fmt "], 14), le16(siens["fmt "], 14));
        // The RIFF size covers the whole image, a pad byte after odd data included.
        EXPECT_EQ(le32(w->octets, 4) + 8, w->octets.size());
        EXPECT_EQ(w->octets.size() % 2, 0u);
    }
}

TEST(AiffEnWav, EntetesEtEchantillons)
{
    // 16-bit stereo at 44100 Hz: the plain 44-byte header, each sample's bytes swapped.
    Octets s16;
    for (int i = 0; i < 44100 * 4; ++i)
        s16.push_back(static_cast<std::uint8_t>(i * 7));
    auto w = conversion::aiff_octets_en_wav(aiff(2, 16, s16));
    ASSERT_TRUE(w) << w.error();
    EXPECT_EQ(le32(w->octets, 16), 16u);
    EXPECT_EQ(le16(w->octets, 20), 1u);
    EXPECT_EQ(le32(w->octets, 28), 176400u);
    EXPECT_EQ(le16(w->octets, 32), 4u);
    EXPECT_EQ(std::string(w->octets.begin() + 36, w->octets.begin() + 40), "data");
    EXPECT_EQ(w->octets.size(), 44 + s16.size());
    EXPECT_EQ(w->octets[44], s16[1]);
    EXPECT_EQ(w->octets[45], s16[0]);
    EXPECT_EQ(w->duree_ms, 1000u);

    // The extensible 68-byte header past 2 channels or 16 bits.
    struct {
        std::uint16_t canaux, bits;
    } etendus[] = {{2, 24}, {6, 16}, {1, 32}};
    for (auto e : etendus) {
        auto x = conversion::aiff_octets_en_wav(aiff(e.canaux, e.bits, Octets(e.canaux * e.bits / 8 * 10, 1)));
        ASSERT_TRUE(x) << x.error();
        EXPECT_EQ(le32(x->octets, 16), 40u);
        EXPECT_EQ(le16(x->octets, 20), 0xFFFEu);
        EXPECT_EQ(le32(x->octets, 40), 0u);
        EXPECT_EQ(std::string(x->octets.begin() + 60, x->octets.begin() + 64), "data");
        EXPECT_EQ(x->octets.size(), 68u + e.canaux * e.bits / 8 * 10);
    }

    // 8-bit samples: signed to unsigned; three bytes of data, then the RIFF pad byte.
    auto b8 = conversion::aiff_octets_en_wav(aiff(1, 8, {0x80, 0x00, 0x7F}));
    ASSERT_TRUE(b8) << b8.error();
    EXPECT_EQ(Octets(b8->octets.begin() + 44, b8->octets.end()), (Octets{0x00, 0x80, 0xFF, 0x00}));
    EXPECT_EQ(le32(b8->octets, 40), 3u);
    EXPECT_EQ(le32(b8->octets, 4), 36u + 4u);

    // AIFF-C: "sowt" keeps the bytes, "NONE" and "twos" reverse them.
    const Octets paire{0x12, 0x34};
    EXPECT_EQ(conversion::aiff_octets_en_wav(aiff(1, 16, paire, "sowt"))->octets.back(), 0x34);
    EXPECT_EQ(conversion::aiff_octets_en_wav(aiff(1, 16, paire, "NONE"))->octets.back(), 0x12);
    EXPECT_EQ(conversion::aiff_octets_en_wav(aiff(1, 16, paire, "twos"))->octets.back(), 0x12);

    // A partial last frame is dropped.
    auto partiel = conversion::aiff_octets_en_wav(aiff(2, 16, Octets(4 * 3 + 3, 9)));
    ASSERT_TRUE(partiel);
    EXPECT_EQ(le32(partiel->octets, 40), 12u);
}

TEST(AiffEnWav, Refus)
{
    test::DossierTemporaire d;
    test::ecrire_fichier(d.chemin() / "faux.aif", "RIFF\0\0\0\0WAVEfmt ");
    EXPECT_EQ(conversion::aiff_en_wav(d.chemin() / "faux.aif", "aif").error(), "ce n'est pas un fichier AIFF");
    EXPECT_EQ(conversion::aiff_en_wav(d.chemin() / "faux.aif", "wav").error(), "aucune conversion pour le format wav");
    EXPECT_FALSE(conversion::aiff_en_wav(d.chemin() / "absent.aiff", "aiff"));

    struct {
        Octets fichier;
        std::string erreur;
    } cas[] = {
        {aiff(1, 16, {1, 2}, "ima4"), "AIFF-C compressé (ima4) : non pris en charge"},
        {aiff(2, 12, {1, 2, 3, 4}), "AIFF illisible (2 canaux, 12 bits, 44100 Hz)"},
        {aiff(0, 16, {1, 2}), "AIFF illisible (0 canaux, 16 bits, 44100 Hz)"},
        {Octets{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'}, "AIFF sans données"},
    };
    for (const auto& c : cas) {
        auto r = conversion::aiff_octets_en_wav(c.fichier);
        ASSERT_FALSE(r) << c.erreur;
        EXPECT_EQ(r.error(), c.erreur);
    }
    // No SSND at all; an SSND whose offset points past its body.
    Octets sans = aiff(1, 16, {1, 2});
    sans.resize(sans.size() - 18);
    EXPECT_EQ(conversion::aiff_octets_en_wav(sans).error(), "AIFF sans données");
    Octets loin = aiff(1, 16, {1, 2});
    loin[loin.size() - 10 + 3] = 9;
    EXPECT_EQ(conversion::aiff_octets_en_wav(loin).error(), "AIFF sans données");
    // An AIFF-C COMM without its compression type.
    Octets court = aiff(1, 16, {1, 2});
    court[11] = 'C';
    EXPECT_EQ(conversion::aiff_octets_en_wav(court).error(), "AIFF-C sans type de compression");

    // One byte past 2 GiB is refused before anything is read (a sparse file here).
    const fs::path gros = d.chemin() / "gros.aiff";
    test::ecrire_fichier(gros, "");
    fs::resize_file(gros, conversion::TAILLE_MAX_AIFF + 1);
    EXPECT_EQ(conversion::aiff_en_wav(gros, "aiff").error(), "fichier AIFF trop lourd (2 Gio au plus)");
}
