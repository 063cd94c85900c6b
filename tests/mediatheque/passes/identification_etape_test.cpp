// The analysis pass's identification step against the fake Wikidata, TMDB and Wikipedia,
// with a TMDB key in a real secret store: the films then the series asked in order, the
// cache saved every five films, the stop after three outages, and the saga, TMDB and
// encyclopedia passes after it in every case.
#include "cle_tmdb_essai.hpp"
#include "mediatheque/analyse/identification_etape.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/bases_en_ligne/tmdb.hpp"
#include "monde_passes.hpp"
#include "plateforme/lecture_fichier.hpp"
#include "support/environnement.hpp"
#include "trousseau/secrets.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zizuze::mediatheque;
using namespace zizuze::mediatheque::essai;

namespace {

const std::string cle_tmdb = "0123456789abcdef0123456789abcdef";

// Every Wikidata question finds nothing; each answer takes a while, so that a reader of the
// saved cache sees each save point.
Json wikidata_lent()
{
    const Json vide = {{"statut", 200},
                       {"entetes", Json::array({Json::array({"Content-Type", "application/json"})})},
                       {"corps", Json{{"query", {{"search", Json::array()}}}, {"search", Json::array()},
                                      {"entities", Json::object()}, {"success", 1}}
                                     .dump()},
                       {"morceau", 8},
                       {"pause", 0.01}};
    return {{"hote", "www.wikidata.org"}, {"prefixe", "/w/api.php"}, {"action", vide}};
}

struct Etape {
    zizuze::test::DossierTemporaire dossier{"zizuze-identification"};
    std::unique_ptr<ContexteMediatheque> contexte;

    explicit Etape(int films)
    {
        Json document = {{"films", Json::array()}, {"series", Json::array()}};
        for (int i = 0; i < films; ++i)
            document["films"].push_back({{"id", "f" + std::to_string(i)}, {"titre", "Titre" + std::to_string(i)}});
        contexte = contexte_avec(dossier.chemin(), document);
        auto etat = mediatheque_verrouiller(*contexte);
        auto construit = std::make_shared<CatalogueConstruit>(*etat->catalogue);
        for (int i = 0; i < films; ++i) {
            const auto chemin = "V/Films/Titre" + std::to_string(i) + ".mkv";
            construit->candidats_films.push_back({"f" + std::to_string(i), chemin, "Titre" + std::to_string(i),
                                                  std::nullopt, false, 0});
            etat->cache.videos[chemin] = Entree{};
        }
        construit->candidats_series.push_back({"s0", "Serie", std::nullopt, "t:serie"});
        etat->catalogue = std::move(construit);
    }

    std::size_t films_identifies_enregistres() const
    {
        auto texte = zizuze::plateforme::lire_fichier(dossier.chemin() / FICHIER_CACHE);
        if (!texte)
            return 0;
        auto v = Json::parse(*texte, nullptr, false);
        std::size_t n = 0;
        if (v.is_object() && v["videos"].is_object())
            for (const auto& [chemin, e] : v["videos"].items())
                n += e.is_object() && e.contains("identification") && !e["identification"].is_null();
        return n;
    }
};

// The hosts of the requests in the order they came, each run of one host once.
std::vector<std::string> hotes_dans_l_ordre()
{
    std::vector<std::string> r;
    for (const auto& l : monde().serveur->journal()) {
        const auto h = l["hote"].get<std::string>();
        if (r.empty() || r.back() != h)
            r.push_back(h);
    }
    return r;
}

} // namespace

TEST(EtapeIdentification, OrdreSauvegardesPannesEtPassesSuivantes)
{
    CleTmdbEssai essai(cle_tmdb);
    ASSERT_TRUE(essai.ecrite);

    // Twelve films and a series, no outage: the saved cache holds 5, then 10, then every film.
    {
        tmdb_essai_cadence_vider();
        scenario({{"routes", Json::array({wikidata_lent()})}, {"tmdb", {{"cle", cle_tmdb}}}});
        Etape e(12);
        std::atomic<bool> fin{false};
        std::vector<std::size_t> vus;
        std::thread lecteur([&] {
            while (!fin.load()) {
                const auto n = e.films_identifies_enregistres();
                if (n != 0 && (vus.empty() || vus.back() != n))
                    vus.push_back(n);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        analyse::videos_identifier(*e.contexte, "PC");
        fin.store(true);
        lecteur.join();
        EXPECT_EQ(vus, (std::vector<std::size_t>{5, 10, 12}));
        auto etat = mediatheque_verrouiller(*e.contexte);
        EXPECT_EQ(etat->identifies, 13u);
        EXPECT_EQ(etat->a_identifier, 13u);
        EXPECT_EQ(etat->cache.series.at("t:serie").verdict, "inconnu");
        EXPECT_EQ(etat->cache.videos.at("V/Films/Titre11.mkv").identification->verdict, "inconnu");
        // The TMDB pass ran after the step: a record of each film it looked up.
        EXPECT_EQ(etat->cache.enrichi.tmdb.size(), 12u);
        // Wikidata for the identification first; TMDB afterwards, then the encyclopedias.
        const auto hotes = hotes_dans_l_ordre();
        ASSERT_FALSE(hotes.empty());
        EXPECT_EQ(hotes.front(), "www.wikidata.org");
        EXPECT_NE(std::find(hotes.begin(), hotes.end(), "api.themoviedb.org"), hotes.end()) << Json(hotes).dump();
    }

    // Three outages: nothing more is asked of Wikidata for the titles, yet the passes after
    // the step still run (TMDB is asked for the films it has no record of).
    {
        tmdb_essai_cadence_vider();
        scenario({{"routes", Json::array({{{"hote", "www.wikidata.org"}, {"prefixe", "/w/api.php"},
                                           {"action", {{"statut", 500}, {"corps", "{}"}}}}})},
                  {"tmdb", {{"cle", cle_tmdb}}}});
        Etape e(6);
        analyse::videos_identifier(*e.contexte, "PC");
        auto etat = mediatheque_verrouiller(*e.contexte);
        EXPECT_EQ(etat->identifies, 3u);
        EXPECT_EQ(etat->a_identifier, 7u);
        std::size_t pannes = 0, sans = 0;
        for (const auto& [chemin, v] : etat->cache.videos) {
            pannes += v.identification && v.identification->verdict == "panne";
            sans += !v.identification;
        }
        EXPECT_EQ(pannes, 3u);
        EXPECT_EQ(sans, 3u);
        EXPECT_FALSE(etat->cache.series.contains("t:serie"));
        EXPECT_EQ(etat->cache.enrichi.tmdb.size(), 6u);
    }
}
