// Titles: normalised form, similarity, search variants, name tests and comparison rules.
#include "mediatheque/noms/noms_titres.hpp"
#include "noms_horloge.hpp"

#include <gtest/gtest.h>

using namespace zizuze::mediatheque;
using zizuze::test::horloge_2026;

namespace {

TEST(NomsTitres, Normaliser)
{
    const std::vector<std::pair<const char*, const char*>> cas{
        {"L'Été des 7 Mers!", "l ete des 7 mers"},
        {"  Ça   va ? ", "ca va"},
        {"Œuvre & Cœur", "oeuvre coeur"},
        {"Æon Flux", "aeon flux"},
        {"Smørrebrød Straße", "smørrebrød straße"},
        {"ÿ ý ø", "ÿ ý ø"},
        {"Ἀθῆναι", "ἀθῆναι"},
        {"千と千尋の神隠し", "千と千尋の神隠し"},
        {"x² ½ ¹", "x² ½ ¹"},
        {"ª Mozart", "ª mozart"},
        {"!!! ---", ""},
        {"", ""},
    };
    for (auto [entree, attendu] : cas)
        EXPECT_EQ(noms_normaliser(entree), attendu) << entree;
}

TEST(NomsTitres, Similarite)
{
    struct Cas {
        const char* a;
        const char* b;
        float score;
    };
    const std::vector<Cas> cas{
        {"L'Été!", "l ete", 1.0f},
        {"Ocean's Eleven", "Oceans Eleven", 0.95f},
        {"Rocky II", "Rocky 2", 0.95f},
        {"The Matrix", "Matrix", 0.95f},
        {"Kill Bill Volume 1", "Kill Bill Vol 1", 0.95f},
        {"Alien", "Aliens", 0.0f},
        {"New New York", "New York City X", 0.75f},
        {"Titre", "", 0.0f},
        {"!!", "??", 0.0f},
        {"Le Parrain partie deux", "Le Parrain part 2", 0.95f},
    };
    for (const auto& c : cas)
        EXPECT_FLOAT_EQ(titres_similarite(c.a, c.b), c.score) << c.a << " / " << c.b;
}

TEST(NomsTitres, VariantesDuSeigneurDesAnneaux)
{
    auto v = noms_variantes_titre("Le Seigneur des Anneaux : La Communauté de l'Anneau", {}, horloge_2026());
    const std::vector<VarianteTitre> attendu{
        {"Le Seigneur des Anneaux La Communauté de l'Anneau", 1.0f},
        {"Le Seigneur des Anneaux : La Communauté de l'Anneau", 1.0f},
        {"Le Seigneur des Anneaux", 0.8f},
        {"Le Seigneur des Anneaux La Communauté", 0.75f},
    };
    EXPECT_EQ(v, attendu);
}

TEST(NomsTitres, VariantesParRegles)
{
    auto textes = [](const std::vector<VarianteTitre>& v) {
        std::vector<std::string> r;
        for (const auto& x : v)
            r.push_back(x.texte);
        return r;
    };
    EXPECT_EQ(textes(noms_variantes_titre("Rocky 2", {}, horloge_2026())),
              (std::vector<std::string>{"Rocky 2", "Rocky II"}));
    EXPECT_EQ(textes(noms_variantes_titre("Kill Bill Vol 2", {}, horloge_2026())),
              (std::vector<std::string>{"Kill Bill Vol 2", "Kill Bill Volume 2", "Kill Bill Vol II", "Kill Bill Vol",
                                        "Kill Bill"}));
    EXPECT_EQ(textes(noms_variantes_titre("Astérix le film", {"Asterix the Movie"}, horloge_2026())),
              (std::vector<std::string>{"Astérix le film", "Asterix the Movie", "Astérix"}));
    auto ca = noms_variantes_titre("Ca il est revenu", {}, horloge_2026());
    EXPECT_EQ(textes(ca), (std::vector<std::string>{"Ca il est revenu", "Ça il est revenu", "Ça Chapitre 2",
                                                    "Ça : Chapitre 2", "Ça il est", "Ça il"}));

    // Never more than 10, never two differing only in letter case.
    std::vector<std::string> autres;
    for (int i = 0; i < 20; ++i)
        autres.push_back("Autre titre numero " + std::to_string(i));
    autres.push_back("AUTRE TITRE NUMERO 1");
    auto beaucoup = noms_variantes_titre("Titre principal", autres, horloge_2026());
    EXPECT_EQ(beaucoup.size(), 10u);
    EXPECT_TRUE(noms_variantes_titre("", {}, horloge_2026()).empty());
}

TEST(NomsTitres, AjoutDeVariante)
{
    std::vector<VarianteTitre> v;
    variante_ajouter(v, "  Up  ", 0.8f, horloge_2026());
    EXPECT_TRUE(v.empty()); // under 3 characters with a weight below 1
    variante_ajouter(v, "  Up  ", 1.0f, horloge_2026());
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].texte, "Up");
    variante_ajouter(v, "UP", 1.0f, horloge_2026());
    variante_ajouter(v, "Bonus Disc", 1.0f, horloge_2026());
    variante_ajouter(v, "...", 1.0f, horloge_2026());
    EXPECT_EQ(v.size(), 1u);
}

TEST(NomsTitres, RetablirLesAccents)
{
    EXPECT_EQ(noms_accents_retablir("Ca il est revenu"), "Ça il est revenu");
    EXPECT_EQ(noms_accents_retablir("noel"), "noël");
    EXPECT_EQ(noms_accents_retablir("ETE"), "Été");
    EXPECT_EQ(noms_accents_retablir("Le  coeur"), "Le  cœur");
    EXPECT_EQ(noms_accents_retablir("Oeuvre"), "Œuvre");
    EXPECT_EQ(noms_accents_retablir("Foret-Noire"), "Foret-Noire");
}

TEST(NomsTitres, NomsGeneriquesSaisonsEtBonus)
{
    for (const char* nom : {"12", "VIDEO_TS", "VTS_01_1", "title_t00", "Film 2", "Bonus Disc", "Partie 1", "Sans titre",
                            "Scènes coupées", "", "..."})
        EXPECT_TRUE(noms_nom_generique(nom, horloge_2026())) << nom;
    for (const char* nom : {"1999", "Alien", "Video Killed"})
        EXPECT_FALSE(noms_nom_generique(nom, horloge_2026())) << nom;
    // 2030 is no year yet in 2026: a bare number carries no title.
    EXPECT_TRUE(noms_nom_generique("2030", horloge_2026()));

    const std::vector<std::pair<const char*, std::optional<std::uint16_t>>> saisons{
        {"Saison 2", 2}, {"Season_02", 2}, {"S03", 3}, {"Temporada 10", 10}, {"Série 4", 4}, {"Series 3", 3},
        {" STAFFEL-5 ", 5}, {"Season 2 (2019)", std::nullopt}, {"Saison 1000", std::nullopt}, {"Saison", std::nullopt},
        {"Specials", std::nullopt},
    };
    for (auto [nom, n] : saisons)
        EXPECT_EQ(noms_dossier_saison(nom), n) << nom;

    for (const char* nom : {"Bonus", "Extras 2", "Making-Of", "Scènes coupées", "behind.the.scenes"})
        EXPECT_TRUE(noms_dossier_bonus(nom)) << nom;
    for (const char* nom : {"Bonus Disc", "Film", ""})
        EXPECT_FALSE(noms_dossier_bonus(nom)) << nom;
}

TEST(NomsTitres, SeparerLesTitres)
{
    auto s = titres_separer("Title|Other title| |Third");
    EXPECT_EQ(s.premier, "Title");
    EXPECT_EQ(s.autres, (std::vector<std::string>{"Other title", "Third"}));
    auto seul = titres_separer("  Seul  ");
    EXPECT_EQ(seul.premier, "Seul");
    EXPECT_TRUE(seul.autres.empty());
    EXPECT_EQ(titres_separer("").premier, "");
}

TEST(NomsTitres, ArticlesEtMotsDeComparaison)
{
    EXPECT_EQ(article_retirer("the matrix"), "matrix");
    EXPECT_EQ(article_retirer("the"), "the");
    EXPECT_EQ(article_retirer("le la vie"), "la vie");
    EXPECT_EQ(article_retirer("les  gens"), " gens");
    EXPECT_EQ(article_retirer("The Matrix"), "The Matrix");

    EXPECT_EQ(titre_mots("the godfather part ii"), (std::vector<std::string>{"godfather", "partie", "2"}));
    EXPECT_EQ(titre_mots("part deux"), (std::vector<std::string>{"partie", "2"}));
    EXPECT_EQ(titre_mots("ocean s eleven"), (std::vector<std::string>{"oceans", "eleven"}));
    EXPECT_EQ(titre_mots("s club"), (std::vector<std::string>{"s", "club"}));
    EXPECT_EQ(titre_mots("kill bill volume 1 chapter viii"),
              (std::vector<std::string>{"kill", "bill", "vol", "1", "chapitre", "8"}));
}

TEST(NomsTitres, RemplacerDesMots)
{
    std::vector<std::string_view> rocky{"Rocky", "2"};
    EXPECT_EQ(mots_remplacer(rocky, regle_chiffres_romains), "Rocky II");
    EXPECT_FALSE(mots_remplacer(rocky, regle_volume));
    std::vector<std::string_view> film{"Le", "Film", "PART", "Chapitre", "IV"};
    EXPECT_EQ(mots_remplacer(film, regle_partie_chapitre), "Le Film Partie Chapter IV");
    EXPECT_EQ(mots_remplacer(film, regle_chiffres_romains), "Le Film PART Chapitre 4");
}

} // namespace
