// Identity, update settings, package information and the default window icon.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include "configuration/configuration.hpp"
#include "support/environnement.hpp"

using namespace zizuze;

TEST(Configuration, VersionSemantique)
{
    struct Cas {
        const char* texte;
        bool valide;
    } cas[] = {{"1.1.81", true}, {"0.0.0", true}, {"1.1", false},    {"1.1.81.2", false}, {"01.1.81", false},
               {"1.-1.8", false}, {"", false},    {"v1.1.81", false}, {"1.1.81-rc", false}};
    for (auto c : cas)
        EXPECT_EQ(configuration::lire_version_semantique(c.texte).has_value(), c.valide) << c.texte;
    auto p = configuration::infos_paquet();
    EXPECT_EQ(p.nom, "Zizuze");
    EXPECT_EQ(p.version, (cadre::VersionSemantique{1, 1, 81}));
    EXPECT_EQ(p.auteurs, "Zizuze");
    EXPECT_EQ(p.description, "Zizuze pour ordinateur");
    EXPECT_EQ(p.executable, "brenza-desktop");
}

TEST(Configuration, ReglagesDeMiseAJourDansLeurOrdre)
{
    auto j = nlohmann::ordered_json::parse(configuration::reglages_mise_a_jour());
    std::vector<std::string> cles;
    for (auto& [cle, v] : j.items())
        cles.push_back(cle);
    EXPECT_EQ(cles, (std::vector<std::string>{"endpoints", "pubkey", "windows"}));
    ASSERT_EQ(j["endpoints"].size(), 1u);
    std::string adresse = j["endpoints"][0];
    EXPECT_TRUE(adresse.starts_with("https://"));
    EXPECT_TRUE(adresse.ends_with("/api/versions/bureau/{{target}}/{{arch}}/{{current_version}}"));
    EXPECT_EQ(j["pubkey"].get<std::string>().size(), 152u);
    EXPECT_EQ(j["windows"], nlohmann::ordered_json({{"installMode", "passive"}}));
}

TEST(Configuration, ContexteConstruitEtIconesDansLeurOrdre)
{
    auto c = configuration::contexte_genere({});
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->identifiant, "com.brenza.desktop");
    EXPECT_EQ(c->version, "1.1.81");
    EXPECT_EQ(configuration::icones().front(), "icons/32x32.png");
    EXPECT_EQ(configuration::icones().size(), 5u);
}

// Decodes the 8-bit RGBA, non-interlaced PNG that holds the icon.
static std::vector<std::uint8_t> decoder_png_rgba(const std::string& png, std::uint32_t& l, std::uint32_t& h)
{
    auto be32 = [&](std::size_t i) {
        return (std::uint32_t(std::uint8_t(png[i])) << 24) | (std::uint32_t(std::uint8_t(png[i + 1])) << 16)
               | (std::uint32_t(std::uint8_t(png[i + 2])) << 8) | std::uint32_t(std::uint8_t(png[i + 3]));
    };
    std::string idat;
    for (std::size_t i = 8; i + 8 <= png.size();) {
        std::uint32_t n = be32(i);
        std::string type = png.substr(i + 4, 4);
        if (type == "IHDR") {
            l = be32(i + 8);
            h = be32(i + 12);
            EXPECT_EQ(png[i + 16], 8);
            EXPECT_EQ(png[i + 17], 6);
        } else if (type == "IDAT") {
            idat += png.substr(i + 8, n);
        }
        i += 12 + n;
    }
    std::vector<std::uint8_t> brut(h * (1 + l * 4));
    uLongf taille = brut.size();
    EXPECT_EQ(uncompress(brut.data(), &taille, reinterpret_cast<const Bytef*>(idat.data()), idat.size()), Z_OK);
    std::vector<std::uint8_t> rgba;
    std::vector<std::uint8_t> precedente(l * 4, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint8_t filtre = brut[y * (1 + l * 4)];
        std::vector<std::uint8_t> ligne(brut.begin() + y * (1 + l * 4) + 1, brut.begin() + (y + 1) * (1 + l * 4));
        for (std::size_t x = 0; x < ligne.size(); ++x) {
            int a = x >= 4 ? ligne[x - 4] : 0, b = precedente[x], c = x >= 4 ? precedente[x - 4] : 0;
            int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            int pred = filtre == 1 ? a : filtre == 2 ? b : filtre == 3 ? (a + b) / 2
                     : filtre == 4 ? (pa <= pb && pa <= pc ? a : pb <= pc ? b : c) : 0;
            ligne[x] = std::uint8_t(ligne[x] + pred);
        }
        rgba.insert(rgba.end(), ligne.begin(), ligne.end());
        precedente = ligne;
    }
    return rgba;
}

TEST(Configuration, IconeParDefautEgaleAuFichierDe32Pixels)
{
    std::ifstream f(test::dossier_sources() / "src/configuration/icons/32x32.png", std::ios::binary);
    ASSERT_TRUE(f);
    std::string png((std::istreambuf_iterator<char>(f)), {});
    std::uint32_t l = 0, h = 0;
    auto attendu = decoder_png_rgba(png, l, h);
    auto icone = configuration::icone_par_defaut();
    EXPECT_EQ(icone.largeur, 32u);
    EXPECT_EQ(icone.hauteur, 32u);
    EXPECT_EQ(l, 32u);
    EXPECT_EQ(icone.rgba.size(), 4096u);
    EXPECT_EQ(icone.rgba, attendu);
}
