// The enriched record of a title: genres, synopsis, poster, backdrop, cast and credits
// taken from the caches, with real files standing for the stored images.
#include "mediatheque/enrichi/enrichi_fiche.hpp"

#include "mediatheque/enrichi/enrichi_textes.hpp"
#include "support/environnement.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace zizuze;
using namespace zizuze::mediatheque;
using Json = nlohmann::json;

namespace {

struct Images {
    test::DossierTemporaire tmp{"zizuze-enrichi"};
    std::string poser(const std::string& nom)
    {
        test::ecrire_fichier(tmp / nom, "img");
        return (tmp / nom).string();
    }
    std::string absent(const std::string& nom) const { return (tmp.chemin() / nom).string(); }
};

Json entree_de_base()
{
    return {{"id", "abc"}, {"sourceInfos", "wikidata"}, {"synopsis", nullptr}, {"sourceResume", nullptr},
            {"affiche", "abc.a"}, {"afficheMaison", true}, {"fond", "abc.f"}};
}

} // namespace

TEST(EnrichiFiche, GenresDeTmdb)
{
    struct Cas {
        std::vector<std::uint64_t> ids;
        const char* source_infos;
        Json genres;
        bool jeunesse;
    };
    const Cas cas[] = {
        {{16, 10751}, "wikidata", Json::parse(R"(["Animation","Famille"])"), true},
        {{28, 12, 35, 18, 53, 80}, "wikidata", Json::parse(R"(["Action","Aventure","Comédie","Drame"])"), false},
        {{16}, "correction", Json::parse(R"(["Drame"])"), false},
        {{99999}, "nom", Json::parse(R"(["Drame"])"), false},
    };
    for (const auto& c : cas) {
        FicheTmdb tmdb;
        tmdb.genres = c.ids;
        auto e = entree_de_base();
        e["sourceInfos"] = c.source_infos;
        e["genres"] = {"Drame"};
        TableImages images;
        enrichi_fiche(e, images, {.tmdb = &tmdb}, "fr");
        EXPECT_EQ(e["genres"], c.genres) << c.ids.front();
        EXPECT_EQ(e.value("jeunesse", false), c.jeunesse) << c.ids.front();
    }
    EXPECT_EQ(tmdb_genres_cles(std::vector<std::uint64_t>{10765, 1, 36}),
              (std::vector<std::string_view>{"sf", "fantastique", "drame"}));
}

TEST(EnrichiFiche, ChoixDuSynopsis)
{
    Intrigue wiki{"Court.", "Complet. Bien plus long.", "fr", "https://fr.wikipedia.org/wiki/X", 0, 1};
    Intrigue introuvable{};
    FicheTmdb tmdb_vide;
    tmdb_vide.resume = "";
    FicheTmdb tmdb;
    tmdb.resume = "Résumé TMDB. Suite.";
    tmdb.langue = "fr";
    Importe importe;
    importe.resume = "Importé.";

    struct Cas {
        const char* nom;
        Json entree;
        SourcesFiche sources;
        Json attendu; // synopsis, resumeCourt, sourceResume, licenceResume
    };
    auto avec = [](Json e, const char* cle, Json v) {
        e[cle] = std::move(v);
        return e;
    };
    const Json base = entree_de_base();
    Json nfo = avec(avec(base, "sourceResume", "nfo"), "synopsis", "Du .nfo. Deux phrases.");
    Json propre = avec(base, "synopsis", "Le mien.");
    std::vector<Cas> cas;
    cas.push_back({"nfo garde le sien", nfo, {.tmdb = &tmdb}, {"Du .nfo. Deux phrases.", resume_court("Du .nfo. Deux phrases."), "nfo", nullptr}});
    cas.push_back({"tmdb", base, {.intrigue = &wiki, .tmdb = &tmdb}, {"Résumé TMDB. Suite.", resume_court("Résumé TMDB. Suite."), "tmdb", nullptr}});
    cas.push_back({"importe", base, {.importe = importe, .intrigue = &wiki, .tmdb = &tmdb_vide}, {"Importé.", resume_court("Importé."), "importe", nullptr}});
    cas.push_back({"wikipedia avant le sien", propre, {.intrigue = &wiki}, {"Complet. Bien plus long.", "Court.", "wikipedia", "CC BY-SA 4.0"}});
    cas.push_back({"wikipedia introuvable ignore", propre, {.intrigue = &introuvable, .resume_ia = "IA."}, {"Le mien.", resume_court("Le mien."), nullptr, nullptr}});
    cas.push_back({"ia sans synopsis", base, {.intrigue = &introuvable, .resume_ia = "IA."}, {"IA.", resume_court("IA."), "ia", nullptr}});
    for (auto& c : cas) {
        TableImages images;
        enrichi_fiche(c.entree, images, c.sources, "fr");
        Json obtenu = {c.entree["synopsis"], c.entree["resumeCourt"], c.entree["sourceResume"],
                       c.entree.value("licenceResume", Json())};
        EXPECT_EQ(obtenu, c.attendu) << c.nom;
    }
}

TEST(EnrichiFiche, AfficheFondActeursEtCredits)
{
    Images f;
    FicheTmdb tmdb;
    tmdb.affiche = f.absent("supprimee.jpg");
    tmdb.fond = f.poser("fond.jpg");
    tmdb.acteurs = {{"Sigourney Weaver", "Ripley", f.poser("sw.jpg")},
                    {"Tom Skerritt", std::nullopt, std::nullopt},
                    {"Ian Holm", "Ash", f.poser("ih.jpg")}};
    AfficheLibre libre{f.poser("commons.jpg"), std::nullopt, "Jean Dupont", std::nullopt, 0};
    TableImages images = {{"abc.f", {SourceImage::Sorte::image_video, "Films/a.mkv", 60, false}}};
    auto e = entree_de_base();
    enrichi_fiche(e, images, {.affiche_libre = &libre, .tmdb = &tmdb}, "fr");
    // The deleted TMDB poster is skipped; the free poster is credited.
    EXPECT_EQ(e["sourceAffiche"], "commons");
    EXPECT_EQ(e["afficheMaison"], false);
    EXPECT_EQ(e["creditAffiche"], "Jean Dupont · Wikimedia Commons");
    EXPECT_EQ(images.at("abc.a").chemin, *libre.fichier);
    EXPECT_EQ(images.at("abc.f"), (SourceImage{SourceImage::Sorte::fichier_stocke, *tmdb.fond, 0, true}));
    EXPECT_EQ(e["acteurs"], Json::parse(R"([{"nom":"Sigourney Weaver","role":"Ripley","photo":"abc.p0"},
        {"nom":"Tom Skerritt","role":null},{"nom":"Ian Holm","role":"Ash","photo":"abc.p2"}])"));
    EXPECT_EQ(images.at("abc.p2").chemin, tmdb.acteurs[2].photo);
    EXPECT_EQ(e["donneesTmdb"], true);

    // A picture beside the video stays, and so does a backdrop file beside it.
    TableImages voisines = {{"abc.f", {SourceImage::Sorte::fichier_voisin, "Films/fanart.jpg", 0, false}}};
    auto d = entree_de_base();
    d["afficheMaison"] = false;
    d["sourceInfos"] = "nfo";
    d["acteurs"] = Json::parse(R"([{"nom":"X","role":""},{"nom":"ian  HOLM","role":"Ash"}])");
    tmdb.affiche = f.poser("tmdb.jpg");
    enrichi_fiche(d, voisines, {.tmdb = &tmdb}, "fr");
    EXPECT_EQ(d["sourceAffiche"], "dossier");
    EXPECT_EQ(voisines.at("abc.f").sorte, SourceImage::Sorte::fichier_voisin);
    EXPECT_FALSE(voisines.contains("abc.a"));
    EXPECT_EQ(d["acteurs"], Json::parse(R"([{"nom":"X","role":""},{"nom":"ian  HOLM","role":"Ash","photo":"abc.p1"}])"));

    // Without any file: "maison", and no credit.
    AfficheLibre sans{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0};
    auto m = entree_de_base();
    TableImages vide;
    enrichi_fiche(m, vide, {.affiche_libre = &sans}, "fr");
    EXPECT_EQ(m["sourceAffiche"], "maison");
    EXPECT_FALSE(m.contains("creditAffiche"));
    EXPECT_FALSE(m.contains("donneesTmdb"));
    AfficheLibre anonyme{f.poser("anonyme.jpg"), std::nullopt, std::nullopt, std::nullopt, 0};
    enrichi_fiche(m, vide, {.affiche_libre = &anonyme}, "fr");
    EXPECT_EQ(m["creditAffiche"], "Wikimedia Commons");
}

TEST(EnrichiFiche, CorrespondancesEtCandidats)
{
    Importe i;
    i.imdb = "TT0111161";
    i.titre = "Autre chose";
    const std::vector<std::string> titres = {"The Shawshank Redemption"};
    EXPECT_TRUE(enrichi_correspond(i, std::string("tt0111161"), titres, 1994));
    EXPECT_FALSE(enrichi_correspond(i, std::string("tt0111162"), titres, 1994));
    Importe j;
    j.titre = "The Shawshank Redemption";
    j.annee = 1999;
    EXPECT_FALSE(enrichi_correspond(j, std::nullopt, titres, 2001));
    EXPECT_TRUE(enrichi_correspond(j, std::nullopt, titres, 2000));
    Importe k;
    k.annee = 2000;
    EXPECT_FALSE(enrichi_correspond(k, std::nullopt, titres, 2000));

    std::map<std::string, Intrigue> intrigues;
    intrigues["Q1:fr"] = Intrigue{};
    intrigues["Q1:en"] = Intrigue{"Short.", "Long.", "en", std::nullopt, 0, 1};
    const std::vector<std::string> langues = {"fr", "en"};
    EXPECT_EQ(enrichi_candidat(intrigues, "Q1", langues), &intrigues["Q1:en"]);
    intrigues["Q1:en"].court.reset();
    EXPECT_EQ(enrichi_candidat(intrigues, "Q1", langues), &intrigues["Q1:fr"]);
    EXPECT_EQ(enrichi_candidat(intrigues, "Q2", langues), nullptr);

    Json e = {{"wikidata", "Q42"}, {"titre", "Le Guide"}, {"annee", 2005}};
    EXPECT_TRUE(resume_ia_correspond("film:Q42", true, e));
    EXPECT_FALSE(resume_ia_correspond("film:Q42", false, e));
    Json sans = {{"titre", "Le Bureau"}, {"annee", 2015}};
    EXPECT_TRUE(resume_ia_correspond(tmdb_cle_recherche(false, std::nullopt, "Le Bureau", 2015), false, sans));
    sans["famille"] = true;
    EXPECT_FALSE(resume_ia_correspond(tmdb_cle_recherche(false, std::nullopt, "Le Bureau", 2015), false, sans));
}
