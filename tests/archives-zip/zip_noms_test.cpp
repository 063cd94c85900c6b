// Legacy names: code pages 850 and 437 told apart, UTF-8 flag, and MS-DOS dates.
#include "outils.hpp"

#include "archives_coeur/zip/noms.hpp"

namespace zizuze::archives::test {
namespace {

struct CasNom {
    std::string octets;
    bool utf8;
    std::string attendu;
};

TEST(NomsZip, DecodageDesPagesDeCode) {
    const std::vector<CasNom> cas = {
        {"caf\x82.txt", false, "café.txt"},        // é in both pages
        {"\xe0", false, "α"},                      // CP850 Ó, CP437 α: the letter wins
        {"\xb5", false, "Á"},                      // CP437 box drawing: CP850
        {"\xe0\xb5", false, "ÓÁ"},                 // any box drawing: CP850 for all
        {"\x8e\x99", false, "ÄÖ"},                 // the same in both pages
        {"d\xc3\xa9j\xc3\xa0", false, "déjà"},    // valid UTF-8 without the flag
        {"a\xff" "b", true, "a\xef\xbf\xbd" "b"},  // flag with invalid UTF-8
        {"", false, ""},
    };
    for (const auto& c : cas) EXPECT_EQ(decoder_nom_zip(c.octets, c.utf8), c.attendu) << c.attendu;
}

// The same decoder serves the listing: raw names without the UTF-8 flag.
TEST(NomsZip, ListeDesNomsDOS) {
    DossierTemporaire d("zip-noms");
    python(std::string(constructeur_zip) +
               "build(sys.argv[1], [(b'caf\\x82.txt', b'1', 0, 0), (b'\\xe0.txt', b'2', 0, 0), (b'\\xb5.txt', b'3', 0, 0)])",
           {(d / "n.zip").string()});
    auto liste = ouvrir_archive(d / "n.zip");
    ASSERT_TRUE(liste) << liste.error().texte();
    ASSERT_EQ(liste->entrees.size(), 3u);
    EXPECT_EQ(liste->entrees[0].chemin, "café.txt");
    EXPECT_EQ(liste->entrees[1].chemin, "α.txt");
    EXPECT_EQ(liste->entrees[2].chemin, "Á.txt");
    Recu r = tout_lire(*liste);
    EXPECT_EQ(r.donnees["café.txt"], "1");
}

TEST(NomsZip, DatesDos) {
    // 2021-02-28 13:45:30
    const std::uint16_t date = static_cast<std::uint16_t>((41 << 9) | (2 << 5) | 28);
    const std::uint16_t heure = static_cast<std::uint16_t>((13 << 11) | (45 << 5) | 15);
    EXPECT_EQ(date_dos(date, heure), 1614519930);
    EXPECT_FALSE(date_dos(static_cast<std::uint16_t>((41 << 9) | (0 << 5) | 28), 0));  // month 0
    EXPECT_FALSE(date_dos(static_cast<std::uint16_t>((41 << 9) | (2 << 5) | 30), 0));  // 30 February
    EXPECT_FALSE(date_dos(date, static_cast<std::uint16_t>(24 << 11)));
    auto z = date_zip(1614519930);
    EXPECT_EQ(z.date, date);
    EXPECT_EQ(z.heure, heure);
    // Before 1980, before 1970 or none: 1980-01-01 00:00:00.
    for (auto s : {std::optional<std::int64_t>(157766400), std::optional<std::int64_t>(-5), std::optional<std::int64_t>()}) {
        auto r = date_zip(s);
        EXPECT_EQ(r.date, (0 << 9) | (1 << 5) | 1);
        EXPECT_EQ(r.heure, 0);
    }
}

} // namespace
} // namespace zizuze::archives::test
