// The network passes against the fake services: identification of one video, sagas,
// Wikipedia plots and free posters.
#include "coquille/texte.hpp"
#include "mediatheque/noms/noms_titres.hpp"
#include "mediatheque/passes/enrichissement_passe.hpp"
#include "mediatheque/passes/identification_video.hpp"
#include "mediatheque/passes/sagas_wikidata.hpp"
#include "monde_passes.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace zizuze::mediatheque;
using namespace zizuze::mediatheque::essai;

namespace {

Json recherche_vide()
{
    return Json::object();
}

} // namespace

TEST(Identification, VerdictsContreLeFauxWikidata)
{
    scenario({{"wikidata",
               {{"recherche", {{"Heat 1995 haswbstatement:P31=Q11424", {"Q1"}}}},
                {"entites", {{"Q1", film("Q1", "Heat", 1995, 170)}, {"Q5", {{"id", "Q5"}, {"claims", Json::object()}}}}}}}});
    struct Cas {
        std::optional<double> duree;
        std::string verdict;
        std::optional<std::string> raison;
    } cas[] = {{170.0, "sur", std::nullopt}, {150.0, "doute", "duree"}, {185.0, "sur", std::nullopt}};
    for (const auto& c : cas) {
        auto id = video_identifier("Heat", 1995, false, c.duree, "fr");
        EXPECT_EQ(id.verdict, c.verdict) << *c.duree;
        EXPECT_EQ(id.raison, c.raison) << *c.duree;
        EXPECT_EQ(id.question, "Heat|1995");
        EXPECT_EQ(id.methode, 3);
        ASSERT_TRUE(id.infos);
        EXPECT_EQ(id.infos->wikidata, "Q1");
        EXPECT_EQ(id.infos->duree_min, 170u);
    }

    // A generic name and a home video ask nothing.
    scenario({{"wikidata", recherche_vide()}});
    auto generique = video_identifier("VIDEO_TS", std::nullopt, false, std::nullopt, "fr");
    EXPECT_EQ(generique.verdict, "inconnu");
    EXPECT_EQ(generique.raison, "generique");
    auto famille = video_identifier("Notre mariage 2012", std::nullopt, false, std::nullopt, "fr");
    EXPECT_EQ(famille.raison, "famille");
    EXPECT_EQ(requetes(), 0u);

    // An id that is no film or series, and one that is no id at all.
    scenario({{"wikidata", {{"entites", {{"Q5", {{"id", "Q5"}, {"claims", Json::object()}}}}}}}});
    auto personne = video_identifier("=Q5", std::nullopt, false, std::nullopt, "fr");
    EXPECT_EQ(personne.verdict, "inconnu");
    EXPECT_FALSE(personne.raison);
    EXPECT_EQ(requetes(), 1u);
    EXPECT_EQ(video_identifier("=Q5&ids=Q1", std::nullopt, false, std::nullopt, "fr").verdict, "inconnu");
    EXPECT_EQ(requetes(), 1u);
}

TEST(Identification, PanneAuTroisiemeEssaiMemeApresDesCandidats)
{
    const std::string texte = "Alpha Centauri|Beta Orionis|Gamma Draconis";
    auto variantes = noms_variantes_titre("Alpha Centauri", {"Beta Orionis", "Gamma Draconis"});
    ASSERT_GE(variantes.size(), 3u);
    Json recherche = {{variantes[0].texte + " haswbstatement:P31=Q11424", {"Q7"}}};
    scenario({{"routes",
               Json::array({{{"prefixe", "/w/api.php?format=json&action=query&list=search&srlimit=10&srprop=&srsearch=" +
                                             zizuze::coquille::encoder_url(variantes[2].texte + " haswbstatement:P31=Q11424")},
                             {"action", {{"statut", 500}, {"corps", "{}"}}}}})},
              {"wikidata", {{"recherche", recherche}, {"entites", {{"Q7", film("Q7", "Alpha Centauri X", 1990)}}}}}});
    auto id = video_identifier(texte, std::nullopt, false, std::nullopt, "fr");
    EXPECT_EQ(id.verdict, "panne");
    ASSERT_TRUE(id.raison);
    EXPECT_LE(zizuze::coquille::texte_propre(*id.raison, 120), *id.raison);
    EXPECT_FALSE(id.infos);
}

TEST(Identification, RegleDesVideosDeFamilleEtDoutesGardes)
{
    struct {
        const char* titre;
        bool famille;
    } titres[] = {{"Notre mariage", true}, {"Mes petit Noël", true}, {"Chez Noël", true}, {"Mariage chez nous", false},
                  {"Chez mamie pour Noël", false}, {"Les vacances", false}};
    for (const auto& t : titres)
        EXPECT_EQ(titre_video_famille(t.titre), t.famille) << t.titre;

    Identification doute{"doute", "annee", InfosEnregistrees{"Q1", "X", {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}, "X|", 10, 3};
    Identification rien{"inconnu", std::nullopt, std::nullopt, "X|", 20, 3};
    auto garde = identification_garder_doute(doute, rien);
    EXPECT_EQ(garde.verdict, "doute");
    EXPECT_EQ(garde.essaye_le, 20u);
    auto famille = rien;
    famille.raison = "famille";
    EXPECT_EQ(identification_garder_doute(doute, famille), famille);
    auto autre_question = rien;
    autre_question.question = "Y|";
    EXPECT_EQ(identification_garder_doute(doute, autre_question), autre_question);
    EXPECT_EQ(cle_titre_annee("Mad Max", std::nullopt), "Mad Max|");
}

TEST(Sagas, SeriesParLesVoisinsPuisRienALaSecondePasse)
{
    zizuze::test::DossierTemporaire dossier("zizuze-sagas");
    // Q10 is in Q100 (ordinal 1); Q11 has no series, but its successor Q12 is in Q100.
    Json q10 = film("Q10", "Premier", 2001);
    q10["claims"]["P179"] = Json::array({declaration("Q100", {{"P1545", Json::array({{{"datavalue", {{"value", "1"}}}}})}})});
    q10["claims"]["P156"] = Json::array({declaration("Q11")});
    Json q11 = film("Q11", "Deuxième", 2003);
    q11["claims"]["P156"] = Json::array({declaration("Q12")});
    Json q12 = film("Q12", "Troisième", 2005);
    q12["claims"]["P179"] = Json::array({declaration("Q100")});
    Json q100 = {{"id", "Q100"}, {"labels", {{"fr", {{"value", "La Trilogie"}}}}}, {"claims", {{"P31", Json::array({declaration("Q24856")})}}}};
    scenario({{"wikidata",
               {{"entites", {{"Q10", q10}, {"Q11", q11}, {"Q12", q12}, {"Q100", q100}}},
                {"recherche", {{"haswbstatement:P179=Q100", {"Q10", "Q12"}}}}}}});

    auto contexte = contexte_avec(dossier.chemin(), {{"films", Json::array()}}, {"Q10", "Q11"});
    PasseReseau passe{*contexte, "PC"};
    sagas_wikidata(passe);
    {
        auto etat = mediatheque_verrouiller(*contexte);
        const auto& films = etat->cache.sagas.films;
        ASSERT_EQ(films.size(), 2u);
        EXPECT_EQ(films.at("Q10").series, (std::vector<std::pair<std::string, std::optional<double>>>{{"Q100", 1.0}}));
        EXPECT_EQ(films.at("Q11").series, (std::vector<std::pair<std::string, std::optional<double>>>{{"Q100", std::nullopt}}));
        const auto& saga = etat->cache.sagas.sagas.at("Q100");
        EXPECT_EQ(saga.nom, "La Trilogie");
        EXPECT_FALSE(saga.panne);
        EXPECT_EQ(saga.langue, "fr");
        ASSERT_EQ(saga.membres.size(), 2u);
        EXPECT_EQ(saga.membres[0], (Membre{"Q10", "Premier", 2001, 1.0}));
        EXPECT_EQ(saga.membres[1], (Membre{"Q12", "Troisième", 2005, std::nullopt}));
        EXPECT_EQ(etat->etape, "sagas");
    }
    EXPECT_TRUE(std::filesystem::exists(dossier.chemin() / "mediatheque-cache.json"));

    scenario({{"wikidata", {{"entites", Json::object()}}}});
    sagas_wikidata(passe);
    EXPECT_EQ(requetes(), 0u);
}

TEST(Sagas, UnIdentifiantDeSerieInvalideEstNoteEnPanne)
{
    zizuze::test::DossierTemporaire dossier("zizuze-sagas");
    Json q10 = film("Q10", "Premier", 2001);
    q10["claims"]["P179"] = Json::array({declaration("Q100")});
    scenario({{"wikidata", {{"entites", {{"Q10", q10}}}}},
              {"routes", Json::array({{{"hote", "www.wikidata.org"},
                                       {"prefixe", "/w/api.php?format=json&action=wbgetentities&props=labels"},
                                       {"action", {{"statut", 503}, {"corps", "{}"}}}}})}});
    auto contexte = contexte_avec(dossier.chemin(), {{"films", Json::array()}}, {"Q10"});
    PasseReseau passe{*contexte, "PC"};
    sagas_wikidata(passe);
    auto etat = mediatheque_verrouiller(*contexte);
    const auto& saga = etat->cache.sagas.sagas.at("Q100");
    EXPECT_TRUE(saga.panne);
    EXPECT_EQ(saga.langue, ""); // read again at the next pass
}

TEST(Enrichissement, IntrigueAnglaiseQuandLeFrancaisNEnAPasEtAfficheLibre)
{
    zizuze::test::DossierTemporaire dossier("zizuze-enrichi");
    const std::string intrigue_en =
        "The Guide is a film.\n== Plot ==\nArthur Dent is rescued from the destruction of the Earth by his friend Ford.[1]\n"
        "=== Detail ===\nA short line\nThey travel across the galaxy aboard a stolen ship, meeting odd people.\n== Cast ==\nX\n";
    Json q42 = {{"id", "Q42"}, {"sitelinks", {{"frwiki", {{"title", "Le Guide"}}}, {"enwiki", {{"title", "The Guide"}}}}}};
    Json bindings = {{"results",
                      {{"bindings",
                        Json::array({{{"i", {{"value", "http://www.wikidata.org/entity/Q42"}}},
                                      {"p", {{"value", "http://commons.wikimedia.org/wiki/Special:FilePath/Guide%20affiche.jpg"}}}}})}}}};
    Json info = {{"query",
                  {{"pages",
                    Json::array({{{"imageinfo",
                                   Json::array({{{"thumburl", "https://upload.wikimedia.org/guide-600.jpg"},
                                                 {"descriptionurl", "https://commons.wikimedia.org/wiki/File:Guide"},
                                                 {"extmetadata",
                                                  {{"LicenseShortName", {{"value", "CC BY-SA 4.0"}}},
                                                   {"Artist", {{"value", "Jane\nDoe"}}}}}}})}}})}}}};
    scenario({{"wikidata", {{"entites", {{"Q42", q42}}}}},
              {"wikipedia", {{"fr.wikipedia.org", {{"Le Guide", "Le Guide est un film.\n== Distribution ==\nX\n"}}},
                             {"en.wikipedia.org", {{"The Guide", intrigue_en}}}}},
              {"routes", Json::array({{{"hote", "query.wikidata.org"}, {"action", {{"statut", 200}, {"corps", bindings.dump()}}}},
                                      {{"hote", "commons.wikimedia.org"}, {"action", {{"statut", 200}, {"corps", info.dump()}}}},
                                      {{"hote", "upload.wikimedia.org"},
                                       {"action", {{"statut", 200}, {"corps_b64", jpeg_b64()}}}}})}});

    Json document = {{"films", Json::array({{{"wikidata", "Q42"}, {"sourceAffiche", "maison"}},
                                            {{"wikidata", "Q12a"}, {"sourceAffiche", "maison"}},
                                            {{"wikidata", "Q43"}, {"famille", true}, {"sourceAffiche", "maison"}}})},
                     {"series", Json::array({{{"wikidata", "Q42"}}})}};
    auto contexte = contexte_avec(dossier.chemin(), document);
    PasseReseau passe{*contexte, "PC"};
    enrichi_completer(passe);

    auto etat = mediatheque_verrouiller(*contexte);
    const auto& intrigues = etat->cache.enrichi.intrigues;
    EXPECT_FALSE(intrigues.contains("Q42:fr"));
    ASSERT_TRUE(intrigues.contains("Q42:en"));
    const auto& i = intrigues.at("Q42:en");
    EXPECT_EQ(i.langue, "en");
    EXPECT_EQ(i.complet, "Arthur Dent is rescued from the destruction of the Earth by his friend Ford.\n"
                         "They travel across the galaxy aboard a stolen ship, meeting odd people.");
    EXPECT_EQ(i.lien, "https://en.wikipedia.org/wiki/The_Guide");
    EXPECT_EQ(i.version, 1u);
    EXPECT_FALSE(intrigues.contains("Q43:en"));

    const auto fichier = dossier.chemin() / "mediatheque" / "affiches-libres" / "Q42.jpg";
    const auto& a = etat->cache.enrichi.affiches.at("Q42");
    EXPECT_EQ(a.fichier, fichier.string());
    EXPECT_EQ(a.licence, "CC BY-SA 4.0");
    EXPECT_EQ(a.auteur, "Jane Doe");
    EXPECT_TRUE(std::filesystem::exists(fichier));
    EXPECT_EQ(etat->etape, "affiches");
    // One sitelinks request for the id met twice, two articles, one SPARQL, Commons, the picture.
    EXPECT_EQ(requetes(), 6u);
}

TEST(Enrichissement, ExtraitDeLIntrigue)
{
    const std::string longue(90, 'a');
    struct {
        std::string article;
        std::string intrigue;
    } cas[] = {
        {"== Handlung ==\n" + longue + "\n== Besetzung ==\nNon.", longue},
        {"== Résumé détaillé ==\n" + longue, longue},
        {"== Résumés ==\n" + longue, ""},
        {longue, ""},
        {"== Plot ==\nIl part.[1] " + longue, "Il part. " + longue},
        {"== Plot ==\n" + std::string(79, 'b'), ""},
        {"== Plot ==\nUn [" + std::string(60, 'x') + "] " + longue, "Un [" + std::string(60, 'x') + "] " + longue},
    };
    for (const auto& c : cas)
        EXPECT_EQ(intrigue_extraire(c.article), c.intrigue) << c.article.substr(0, 30);
}
