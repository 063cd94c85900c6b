// .nfo files read from and written into real temporary folders.
#include "mediatheque/nfo/nfo.hpp"

#include "support/environnement.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zizuze;
using namespace zizuze::mediatheque;

namespace {

// A shared folder "Films" holding the given files; the listing is the folder's.
struct Bibliotheque {
    test::DossierTemporaire tmp{"zizuze-nfo"};
    std::vector<coquille::DossierVirtuel> dossiers{{"Films", tmp.chemin()}};
    DossierListe dossier{.chemin = "Films", .relatif = "", .racine = "Films"};

    void poser(const std::string& nom, std::string_view contenu)
    {
        test::ecrire_fichier(tmp / nom, contenu);
        dossier.fichiers.push_back(nom);
    }
};

NfoLu lire(std::string_view texte) { return nfo_analyser(texte); }

} // namespace

TEST(Nfo, TrouveLeFichierDuNomDeBaseAvantLeSecours)
{
    Bibliotheque b;
    b.poser("movie.nfo", "<movie><title>Secours</title></movie>");
    b.poser("Film.NFO", "<movie><title>Propre</title></movie>");
    auto lu = nfo_lire(b.dossiers, b.dossier, "Film", "movie.nfo");
    ASSERT_TRUE(lu);
    EXPECT_EQ(lu->titre, "Propre");
    lu = nfo_lire(b.dossiers, b.dossier, "Autre", "movie.nfo");
    ASSERT_TRUE(lu);
    EXPECT_EQ(lu->titre, "Secours");
    EXPECT_FALSE(nfo_lire(b.dossiers, b.dossier, "Autre", "tvshow.nfo"));

    // Over 512 KiB: not read at all.
    Bibliotheque gros;
    gros.poser("Gros.nfo", "<movie><title>x</title></movie>" + std::string(512 * 1024, ' '));
    EXPECT_FALSE(nfo_lire(gros.dossiers, gros.dossier, "Gros", "movie.nfo"));

    // A pipe named like a .nfo is not opened (it would block).
    Bibliotheque tube;
    ASSERT_EQ(::mkfifo((tube.tmp / "T.nfo").c_str(), 0600), 0);
    tube.dossier.fichiers.push_back("T.nfo");
    EXPECT_FALSE(nfo_lire(tube.dossiers, tube.dossier, "T", "movie.nfo"));

    // A byte-order mark and invalid UTF-8 are no failure.
    Bibliotheque bom;
    bom.poser("B.nfo", "\xEF\xBB\xBF<movie><title>Caf\xE9</title></movie>");
    lu = nfo_lire(bom.dossiers, bom.dossier, "B", "movie.nfo");
    ASSERT_TRUE(lu);
    EXPECT_EQ(lu->balise_racine, "movie");
    EXPECT_EQ(lu->titre, "Caf\uFFFD");
}

TEST(Nfo, TableDeLecture)
{
    struct Cas {
        std::string texte;
        std::optional<std::string> titre;
        std::optional<std::uint16_t> annee;
    };
    const Cas cas[] = {
        {"<movie><title>Amélie &amp; Nino</title></movie>", "Amélie & Nino", {}},
        {"<movie><title><![CDATA[ Tom &amp; Jerry ]]></title></movie>", "Tom &amp; Jerry", {}},
        {"<movie><title/><title>Alien</title></movie>", "Alien", {}},
        {"<movie><titles>x</titles><title>Alien</title></movie>", "Alien", {}},
        {"<movie><!-- <title>Non</title> --><title>Oui</title></movie>", "Oui", {}},
        {"<movie><year>1850</year><premiered>1999-01-01</premiered></movie>", {}, {}},
        {"<movie><year>inconnu</year><premiered>1999-01-01</premiered></movie>", {}, 1999},
        {"<movie><year>+1984</year><premiered>1999</premiered></movie>", {}, {}},
        {"<movie><year>+984</year></movie>", {}, {}},
        {"<movie><year>1984-05</year></movie>", {}, 1984},
        {"<movie><aired>2005-03-01</aired></movie>", {}, 2005},
        {"<movie><actor><name>A</name><title>Pas moi</title></actor></movie>", {}, {}},
        {"<movie><actor/><title>Alien</title><actor /></movie>", "Alien", {}},
        {"<tvshow\n><title> &#233;t&#xE9; &#XE9; &eacute; & </title></tvshow>", "été é &eacute; &", {}},
        // Control characters never reach a title, raw, escaped or in CDATA; breaks are spaces.
        {"<movie><title>Heat\x01\x1b[31m\x7f</title></movie>", "Heat[31m", {}},
        {"<movie><title>Heat&#1;&#x7;&#127;&#x85;</title></movie>", "Heat", {}},
        {"<movie><title>Heat\r\n2</title></movie>", "Heat 2", {}},
        {"<movie><title><![CDATA[Heat\t\x02]]></title></movie>", "Heat", {}},
        {"<movie><title>\x03\x04</title><title>Alien</title></movie>", "Alien", {}},
    };
    for (const auto& c : cas) {
        auto lu = lire(c.texte);
        EXPECT_EQ(lu.titre, c.titre) << c.texte;
        EXPECT_EQ(lu.annee, c.annee) << c.texte;
    }

    auto lu = lire(R"(<movie><runtime>95 min</runtime><season>+2</season><episode>-1</episode>
        <genre>Drame</genre><genre></genre><genre>A</genre><genre>B</genre><genre>C</genre><genre>D</genre><genre>E</genre><genre>F</genre>
        <mpaa></mpaa><certification>PG-13</certification><outline>court</outline>
        <uniqueid type='IMDB'>tt0133093</uniqueid><uniqueid type="wikidata">q42</uniqueid>
        <uniqueid type="tmdb">603</uniqueid><zizuze_famille>TRUE</zizuze_famille></movie>)");
    EXPECT_EQ(lu.duree_min, 95u);
    EXPECT_EQ(lu.saison, 2u);
    EXPECT_FALSE(lu.episode);
    EXPECT_EQ(lu.genres, (std::vector<std::string>{"Drame", "A", "B", "C", "D", "E"}));
    EXPECT_EQ(lu.classification, "PG-13");
    EXPECT_EQ(lu.synopsis, "court");
    // A plot keeps its paragraphs, never other control characters; names keep none.
    auto propre = lire("<movie><plot>Un\n\x1b\x07" "deux</plot><genre>Dra\x01me</genre><originaltitle>O\x02\nT</originaltitle>"
                       "<actor><name>A\x05</name><role>R\nX</role></actor><actor><name>\x06</name></actor></movie>");
    EXPECT_EQ(propre.synopsis, "Un\ndeux");
    EXPECT_EQ(propre.genres, (std::vector<std::string>{"Drame"}));
    EXPECT_EQ(propre.titre_original, "O T");
    EXPECT_EQ(propre.acteurs, (std::vector<ActeurNfo>{{"A", "R X"}}));
    EXPECT_EQ(lu.imdb, "tt0133093");
    EXPECT_EQ(lu.tmdb, "603");
    EXPECT_FALSE(lu.wikidata);
    EXPECT_TRUE(lu.famille);

    EXPECT_EQ(lire("<movie><uniqueid type=\"wikidata\">Q42</uniqueid><runtime>0</runtime></movie>").wikidata, "Q42");
    EXPECT_FALSE(lire("<movie><runtime>0</runtime></movie>").duree_min);

    auto lien = lire("https://www.imdb.com/title/tt0111161/");
    EXPECT_EQ(lien.balise_racine, "");
    EXPECT_EQ(lien.imdb, "tt0111161");
    EXPECT_EQ(nfo_imdb("attention tt12 puis tt0133093"), "tt0133093");
    EXPECT_EQ(lire("<movie><id>voir tt0111161</id></movie>").imdb, "tt0111161");

    std::string acteurs = "<movie>";
    acteurs += "<actor><name></name><role>vide</role></actor>";
    for (int i = 0; i < 31; ++i)
        acteurs += "<actor><name>N" + std::to_string(i) + "</name></actor>";
    acteurs += "</movie>";
    auto a = lire(acteurs);
    ASSERT_EQ(a.acteurs.size(), 30u);
    EXPECT_EQ(a.acteurs.front(), (ActeurNfo{"N0", ""}));
    EXPECT_EQ(a.acteurs.back().nom, "N29");
}

TEST(Nfo, EcritureExacteEtRelecture)
{
    EXPECT_EQ(nfo_ecrire("Tom & Jerry <1>", 1992, std::nullopt),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<!-- Écrit par ZIZUZE (Corriger l'identification). Format .nfo de Kodi. -->\n"
              "<movie>\n"
              "  <title>Tom &amp; Jerry &lt;1&gt;</title>\n"
              "  <year>1992</year>\n"
              "</movie>\n");
    auto relu = nfo_analyser(nfo_ecrire("L'\"ami\"", 2001, std::string("Q42")));
    EXPECT_EQ(relu.balise_racine, "movie");
    EXPECT_EQ(relu.titre, "L'\"ami\"");
    EXPECT_EQ(relu.annee, 2001u);
    EXPECT_EQ(relu.wikidata, "Q42");
}

TEST(Nfo, CorrectionNeRemplaceQueNosPropresFichiers)
{
    test::DossierTemporaire tmp{"zizuze-nfo"};
    const auto contenu = nfo_ecrire("Alien", 1979, std::nullopt);

    // No file yet: written.
    auto neuf = tmp / "Neuf.nfo";
    ASSERT_EQ(nfo_remplacer(neuf, contenu), true);
    EXPECT_EQ(test::lire_fichier(neuf), contenu);
    // Ours: replaced.
    auto nouveau = nfo_ecrire("Aliens", 1986, std::nullopt);
    ASSERT_EQ(nfo_remplacer(neuf, nouveau), true);
    EXPECT_EQ(test::lire_fichier(neuf), nouveau);

    // The user's own file, readable: byte for byte the same afterwards.
    const std::string a_lui = "<movie>\r\n<title>Mon Alien</title>\xff\r\n</movie>";
    auto utilisateur = tmp / "Utilisateur.nfo";
    test::ecrire_fichier(utilisateur, a_lui);
    ASSERT_EQ(nfo_remplacer(utilisateur, contenu), false);
    EXPECT_EQ(test::lire_fichier(utilisateur), a_lui);

    // Unreadable (no read right) or not a regular file: left alone too.
    if (::geteuid() != 0) {
        auto ferme = tmp / "Ferme.nfo";
        test::ecrire_fichier(ferme, a_lui);
        fs::permissions(ferme, fs::perms::owner_write);
        EXPECT_EQ(nfo_remplacer(ferme, contenu), false);
        fs::permissions(ferme, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(test::lire_fichier(ferme), a_lui);
    }
    auto lien = tmp / "Lien.nfo";
    fs::create_symlink(neuf, lien);
    EXPECT_EQ(nfo_remplacer(lien, contenu), false);
    EXPECT_TRUE(fs::is_symlink(lien));

    // No temporary file is left behind.
    for (const auto& e : fs::directory_iterator(tmp.chemin()))
        EXPECT_EQ(e.path().extension(), ".nfo") << e.path();
}
