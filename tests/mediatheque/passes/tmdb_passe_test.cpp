// The TMDB pass against the fake TMDB, Wikidata SPARQL and picture server, with the key in
// a real secret store.
#include "cle_tmdb_essai.hpp"
#include "mediatheque/bases_en_ligne/tmdb.hpp"
#include "mediatheque/passes/tmdb_fiche.hpp"
#include "mediatheque/passes/tmdb_identification.hpp"
#include "mediatheque/passes/tmdb_ordres.hpp"
#include "monde_passes.hpp"
#include "support/environnement.hpp"
#include "trousseau/secrets.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace zizuze::mediatheque;
using namespace zizuze::mediatheque::essai;

namespace {

const std::string cle = "0123456789abcdef0123456789abcdef";

Json route(const std::string& hote, const std::string& prefixe, Json action)
{
    return {{"hote", hote}, {"prefixe", prefixe}, {"action", std::move(action)}};
}

Json reponse(int statut, const Json& corps)
{
    return {{"statut", statut}, {"corps", corps.dump()}};
}

Json films(const std::vector<Json>& entrees)
{
    Json f = Json::array();
    for (const auto& e : entrees)
        f.push_back(e);
    return {{"films", f}, {"series", Json::array()}};
}

} // namespace

TEST(TmdbPasse, WikidataRefusReseauEtArret)
{
    CleTmdbEssai essai(cle);
    ASSERT_TRUE(essai.ecrite);
    zizuze::test::DossierTemporaire dossier("zizuze-tmdb");

    // Found through Wikidata: no search, origin "wikidata", the poster written under its name.
    Json sparql = {{"results",
                    {{"bindings", Json::array({{{"i", {{"value", "http://www.wikidata.org/entity/Q83495"}}},
                                                {"t", {{"value", " 603 "}}}}})}}}};
    Json details = {{"title", "Matrix"},
                    {"overview", "Un pirate découvre que le monde est une simulation."},
                    {"poster_path", "/affiche.jpg"},
                    {"genres", Json::array({{{"id", 28}}, {{"id", 878}}})},
                    {"release_dates", {{"results", Json::array({{{"iso_3166_1", "FR"},
                                                                 {"release_dates", Json::array({{{"certification", "tp"}}})}}})}}}};
    scenario({{"routes", Json::array({route("query.wikidata.org", "/sparql", reponse(200, sparql)),
                                      route("api.themoviedb.org", "/3/movie/603?", reponse(200, details)),
                                      route("image.tmdb.org", "/t/p/w500/affiche.jpg",
                                            {{"statut", 200}, {"corps_b64", jpeg_b64()}})})}});
    auto contexte = contexte_avec(dossier.chemin(), films({{{"id", "f1"}, {"titre", "Matrix"}, {"wikidata", "Q83495"}, {"annee", 1999}}}));
    PasseReseau passe{*contexte, "PC"};
    tmdb_identifier(passe);
    {
        auto etat = mediatheque_verrouiller(*contexte);
        const auto& f = etat->cache.enrichi.tmdb.at("film:Q83495");
        EXPECT_EQ(f.tmdb, 603u);
        EXPECT_EQ(f.origine, "wikidata");
        EXPECT_EQ(f.titre, "Matrix");
        EXPECT_EQ(f.langue, "fr");
        EXPECT_TRUE(f.tous_publics);
        EXPECT_EQ(f.genres, (std::vector<std::uint64_t>{28, 878}));
        const auto affiche = dossier.chemin() / "mediatheque" / "tmdb" / "film-603-a.jpg";
        EXPECT_EQ(f.affiche, affiche.string());
        EXPECT_TRUE(std::filesystem::exists(affiche));
        EXPECT_FALSE(etat->cache.enrichi.tmdb_erreur);
    }
    for (const auto& ligne : monde().serveur->journal())
        EXPECT_EQ(ligne["chemin"].get<std::string>().find("/3/search"), std::string::npos);

    // A refused key ends the pass and marks it.
    tmdb_essai_cadence_vider();
    scenario({{"routes", Json::array({route("api.themoviedb.org", "/3/search/movie", reponse(401, {{"status_code", 7}}))})}});
    auto refus = contexte_avec(dossier.chemin(), films({{{"id", "a"}, {"titre", "Alpha"}}, {{"id", "b"}, {"titre", "Beta"}}}));
    PasseReseau passe_refus{*refus, "PC"};
    tmdb_identifier(passe_refus);
    EXPECT_EQ(mediatheque_verrouiller(*refus)->cache.enrichi.tmdb_erreur, "refusee");
    EXPECT_EQ(requetes(), 1u);

    // Five failures in a row: "reseau", the sixth title is never asked.
    tmdb_essai_cadence_vider();
    scenario({{"routes", Json::array({route("api.themoviedb.org", "/3/search/movie", reponse(500, Json::object()))})}});
    Json six = films({});
    for (int i = 0; i < 6; ++i)
        six["films"].push_back({{"id", std::to_string(i)}, {"titre", "Titre " + std::to_string(i)}});
    auto panne = contexte_avec(dossier.chemin(), six);
    PasseReseau passe_panne{*panne, "PC"};
    tmdb_identifier(passe_panne);
    EXPECT_EQ(mediatheque_verrouiller(*panne)->cache.enrichi.tmdb_erreur, "reseau");
    EXPECT_EQ(requetes(), 5u);

    // A stop request never waits behind TMDB's pause.
    tmdb_essai_cadence_vider();
    scenario({{"routes", Json::array({route("api.themoviedb.org", "/3/search/movie",
                                            {{"statut", 429}, {"entetes", Json::array({Json::array({"Retry-After", "60"})})}, {"corps", "{}"}})})}});
    auto attente = contexte_avec(dossier.chemin(), films({{{"id", "a"}, {"titre", "Alpha"}}, {{"id", "b"}, {"titre", "Beta"}}}));
    PasseReseau passe_attente{*attente, "PC"};
    std::chrono::steady_clock::time_point demande;
    std::thread arret([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        demande = std::chrono::steady_clock::now();
        attente->arret->store(true);
    });
    tmdb_identifier(passe_attente);
    const auto fin = std::chrono::steady_clock::now();
    arret.join();
    EXPECT_LT(fin - demande, std::chrono::seconds(1));
    EXPECT_EQ(requetes(), 1u);
}

TEST(TmdbPasse, ChoixDesCandidats)
{
    auto resultat = [](std::uint64_t id, std::string titre, std::string date, double popularite = 0) {
        return Json{{"id", id}, {"title", titre}, {"release_date", date}, {"popularity", popularite}};
    };
    auto reponse_de = [](const std::vector<Json>& r) {
        Json resultats = Json::array();
        for (const auto& e : r)
            resultats.push_back(e);
        return Json{{"results", resultats}};
    };
    const std::vector<std::string> titres = {"Inception"};
    struct {
        std::vector<Json> reponses;
        std::optional<std::uint16_t> annee;
        std::optional<std::uint64_t> id;
    } cas[] = {
        {{reponse_de({resultat(1, "Inception", "2009-07-16")})}, 2010, 1},
        {{reponse_de({resultat(1, "Inception", "2012-07-16")})}, 2010, std::nullopt},
        {{reponse_de({resultat(1, "Inception", "")})}, 2010, std::nullopt},
        {{reponse_de({resultat(1, "Inception", "2010", 1), resultat(2, "Inception", "2010", 9)})}, 2010, 2},
        {{reponse_de({resultat(1, "Inception", "2010", 5)}), reponse_de({resultat(2, "Inception", "2010", 5)})}, 2010, 1},
        {{reponse_de({resultat(1, "Inception", "2010"), resultat(2, "Inception", "2011")})}, std::nullopt, std::nullopt},
        {{reponse_de({resultat(1, "Inception", "2010")})}, std::nullopt, 1},
    };
    for (const auto& c : cas)
        EXPECT_EQ(tmdb_candidat_choisir(c.reponses, true, titres, c.annee), c.id) << c.reponses.front().dump();

    EXPECT_EQ(tmdb_id_texte(" 603 "), 603u);
    EXPECT_EQ(tmdb_id_texte("+603"), 603u);
    EXPECT_FALSE(tmdb_id_texte("603a"));
    EXPECT_FALSE(tmdb_id_texte("-603"));
}

TEST(TmdbPasse, GroupesDEpisodesEtImages)
{
    auto episodes = [](int n) {
        Json e = Json::array();
        for (int i = 1; i <= n; ++i)
            e.push_back({{"season_number", 1}, {"episode_number", i}, {"order", i}});
        return e;
    };
    Json groupe = {{"id", "abc"},
                   {"name", "Ordre TVDB"},
                   {"groups", Json::array({{{"name", "Specials"}, {"order", 0}, {"episodes", episodes(1)}},
                                           {{"name", "Season 1"}, {"order", 1}, {"episodes", episodes(2)}},
                                           {{"name", "Season 2 "}, {"order", 2}, {"episodes", episodes(2)}},
                                           {{"name", "Saison 3."}, {"order", 3}, {"episodes", episodes(2)}},
                                           {{"name", "Trop"}, {"order", 4}, {"episodes", episodes(2001)}},
                                           {{"name", "Part One"}, {"order", 5}, {"episodes", episodes(1)}}})}};
    auto lu = tmdb_groupes_episodes_lire(groupe);
    ASSERT_TRUE(lu);
    ASSERT_EQ(lu->saisons.size(), 5u);
    std::vector<std::uint16_t> numeros;
    for (const auto& s : lu->saisons)
        numeros.push_back(s.numero);
    EXPECT_EQ(numeros, (std::vector<std::uint16_t>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(lu->saisons[1].nom);
    EXPECT_EQ(lu->saisons[4].nom, "Part One");
    EXPECT_TRUE(tmdb_groupe_special("OVA Collection"));
    EXPECT_FALSE(tmdb_groupe_special("Ovation"));

    Json choix = {{"results", Json::array({{{"id", "a1"}, {"name", "Season split"}, {"group_count", 3}},
                                           {{"id", "b2"}, {"name", "TVDB Order"}, {"group_count", 3}},
                                           {{"id", "c3"}, {"name", "TVDB Absolute Order"}, {"group_count", 3}},
                                           {{"id", "d4"}, {"name", "TVDB"}, {"group_count", 1}}})}};
    EXPECT_EQ(tmdb_groupe_choisir(choix), "b2");
    EXPECT_EQ(tmdb_saisons_comptes({{"seasons", Json::array({{{"season_number", 70000}, {"episode_count", 3}},
                                                              {{"season_number", 1}, {"episode_count", nullptr}},
                                                              {{"season_number", 2}, {"episode_count", 8}}})}}),
              (std::vector<PaireNumeros>{{2, 8}}));

    EXPECT_TRUE(tmdb_chemin_image_valide("/a_b-1.jpeg"));
    EXPECT_FALSE(tmdb_chemin_image_valide("/../x.jpg"));
    EXPECT_FALSE(tmdb_chemin_image_valide("/x.JPG"));
    EXPECT_FALSE(tmdb_chemin_image_valide("/" + std::string(65, 'a') + ".png"));
    Json affiches = Json::array({{{"file_path", "/a.jpg"}, {"iso_639_1", "fr"}, {"vote_average", 5.0}},
                                 {{"file_path", "/b.jpg"}, {"iso_639_1", "fr"}, {"vote_average", 5.0}},
                                 {{"file_path", "/c.jpg"}, {"iso_639_1", "en"}, {"vote_average", 9.0}}});
    EXPECT_EQ(tmdb_image_choisir(affiches, "fr"), "/b.jpg");
    EXPECT_FALSE(tmdb_image_choisir(affiches, std::nullopt));
}
