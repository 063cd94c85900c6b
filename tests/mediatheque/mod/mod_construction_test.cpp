// Rules of the build seen on small libraries made in memory (no side file): episode titles
// and series folders, markers, albums, copies of one film, extras.
#include "bibliotheque_essai.hpp"

#include "mediatheque/enrichi/enrichi_textes.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"

#include <gtest/gtest.h>

using namespace zizuze::mediatheque;
using namespace zizuze::mediatheque::essai;
using Json = nlohmann::json;

namespace {

struct Fichier {
    std::string relatif;
    std::string nom;
    std::uint64_t modifie = 1000;
};

struct Petite {
    EntreesConstruction e;
    std::size_t n = 0;
    Petite()
    {
        e.dossiers = {{"V", "/nulle-part/V", false}};
        e.cle.fill(3);
        e.nom_pc = "pc";
    }
    std::string ajouter(const Fichier& f)
    {
        const auto chemin = f.relatif.empty() ? std::string("V") : "V/" + f.relatif;
        auto it = std::find_if(e.parcours.begin(), e.parcours.end(), [&](auto& d) { return d.chemin == chemin; });
        if (it == e.parcours.end()) {
            e.parcours.push_back({chemin, f.relatif, "V", {}, {}, false});
            it = std::prev(e.parcours.end());
        }
        it->videos.push_back({f.nom, 1, f.modifie});
        Entree en;
        en.media = media_de(n++);
        en.modifie = f.modifie;
        e.cache.videos[chemin + "/" + f.nom] = en;
        return en.media;
    }
};

const Json& episodes_de(const Json& doc, std::size_t serie = 0, std::size_t saison = 0)
{
    return doc["series"][serie]["saisons"][saison]["episodes"];
}

} // namespace

TEST(Construction, TitresDEpisodesEtDossierDeSerie)
{
    const std::vector<std::pair<std::string, Json>> cas{
        {"Show.S01E02.The.Pilot.1080p.mkv", "The Pilot"},
        {"Show.S01E03.1080p.mkv", nullptr},
        {"Show.S01E04.Retour.MULTI.x264.mkv", "Retour"},
    };
    Petite p;
    for (const auto& [nom, attendu] : cas)
        p.ajouter({"Séries/Show/Saison 1", nom});
    const auto c = catalogue_construire(p.e);
    ASSERT_EQ(c.document["series"].size(), 1u) << c.document.dump();
    const auto& eps = episodes_de(c.document);
    ASSERT_EQ(eps.size(), cas.size());
    for (std::size_t i = 0; i < cas.size(); ++i)
        EXPECT_EQ(eps[i]["titre"], cas[i].second) << cas[i].first;
    EXPECT_EQ(c.document["series"][0]["titre"], "Show");
    EXPECT_EQ(c.saisons_episodes.size(), 1u);
    EXPECT_EQ(c.series_ids.size(), 1u);
    EXPECT_FALSE(eps[0].contains("_sortie"));
}

TEST(Construction, DeuxFichiersDUnEpisodeEtSerieDansDeuxDossiers)
{
    Petite p;
    p.ajouter({"Séries/Show/Saison 1", "Show.S01E01.720p.mkv"});
    p.ajouter({"Séries/Show/Saison 1", "Show.S01E01.1080p.mkv"});
    p.ajouter({"Autres séries/Show/Saison 2", "Show.S02E01.mkv"});
    const auto c = catalogue_construire(p.e);
    ASSERT_EQ(c.document["series"].size(), 1u) << c.document.dump();
    const auto& saisons = c.document["series"][0]["saisons"];
    ASSERT_EQ(saisons.size(), 2u);
    ASSERT_EQ(saisons[0]["episodes"].size(), 1u);
    EXPECT_TRUE(saisons[0]["episodes"][0].contains("versions"));
    EXPECT_EQ(saisons[1]["episodes"][0]["saison"], 2);
}

TEST(Construction, ReperesManuelsPuisCalculesDeConfianceSuffisante)
{
    Petite p;
    const auto a = p.ajouter({"Films", "A.2001.mkv"});
    const auto b = p.ajouter({"Films", "B.2002.mkv"});
    const auto d = p.ajouter({"Films", "D.2003.mkv"});
    const Reperes calcules{std::pair<std::uint32_t, std::uint32_t>{5, 60}, 3000, "empreinte", 95};
    for (const auto* id : {&a, &b, &d}) {
        auto& en = std::find_if(p.e.cache.videos.begin(), p.e.cache.videos.end(),
                                [&](auto& x) { return x.second.media == *id; })->second;
        en.reperes = ReperesCalcules{1, calcules};
    }
    std::find_if(p.e.cache.videos.begin(), p.e.cache.videos.end(), [&](auto& x) { return x.second.media == d; })
        ->second.reperes->reperes->confiance = 89;
    p.e.reglage.reperes[a] = Reperes{std::nullopt, 4000, "x", 1};
    const auto c = catalogue_construire(p.e);
    const auto& films = c.document["films"];
    ASSERT_EQ(films.size(), 3u);
    EXPECT_EQ(films[0]["reperes"], (Json{{"confiance", 100}, {"generique", 4000}, {"intro", nullptr}, {"source", "manuel"}}));
    EXPECT_EQ(films[1]["reperes"]["source"], "empreinte");
    EXPECT_FALSE(films[2].contains("reperes")); // 89 is not enough
}

TEST(Construction, AlbumsAnneeParDateEtOrdre)
{
    Petite p;
    p.ajouter({"Depuis mon téléphone/Vacances", "b.mp4", 1685620800000ULL}); // 2023-06-01
    p.ajouter({"Depuis mon téléphone/Vacances", "a.mp4", 1000});
    p.ajouter({"Depuis mon téléphone/Noël 2019", "x.mp4", 2000});
    p.ajouter({"Depuis mon téléphone", "direct.mp4", 3000}); // no "/" under the uploads folder? it has one
    const auto c = catalogue_construire(p.e);
    const auto& albums = c.document["souvenirs"];
    ASSERT_GE(albums.size(), 2u) << c.document.dump();
    EXPECT_EQ(albums[0]["titre"], "Vacances"); // the most recent first
    EXPECT_EQ(albums[0]["annee"], 2023);
    EXPECT_EQ(albums[0]["videos"][0]["nomFichier"], "a.mp4");
    const auto noel = std::find_if(albums.begin(), albums.end(), [](auto& a) { return a["titre"] == "Noël 2019"; });
    ASSERT_NE(noel, albums.end());
    EXPECT_EQ((*noel)["annee"], 2019);
    EXPECT_EQ((*noel)["id"].get<std::string>().size(), 21u);
    EXPECT_TRUE(c.document["films"].empty());
}

TEST(Construction, CopiesDUnFilmEtBonusJamaisFusionnes)
{
    Petite p;
    p.ajouter({"Films/A", "Heat.1995.720p.mkv"});
    p.ajouter({"Films/B", "Heat.1995.1080p.mkv"});
    p.ajouter({"Films/Heat (1995)/Bonus", "Heat.mkv"}); // a title of its own: a film
    p.ajouter({"Films/Heat (1995)/Extras", "01.mkv"});
    const auto c = catalogue_construire(p.e);
    const auto& films = c.document["films"];
    std::size_t avec_versions = 0, bonus = 0;
    for (const auto& f : films) {
        avec_versions += f.contains("versions");
        bonus += f["bonus"] == true;
    }
    EXPECT_EQ(bonus, 1u) << films.dump();
    EXPECT_EQ(avec_versions, 1u) << films.dump();
    EXPECT_EQ(c.candidats_films.size(), 4u); // before the merge
}

TEST(Construction, EnrichissementDepuisLesCaches)
{
    Petite p;
    p.ajouter({"Films", "Heat.1995.mkv"});
    p.ajouter({"Films", "Dune.2021.mkv"});
    FicheTmdb fiche;
    fiche.tmdb = 949;
    fiche.genres = {16};
    fiche.tous_publics = true;
    fiche.resume = "Un braqueur et un policier.";
    p.e.cache.enrichi.tmdb[tmdb_cle_recherche(true, std::nullopt, "Heat", 1995)] = fiche;
    const auto c = catalogue_construire(p.e);
    const auto& films = c.document["films"];
    ASSERT_EQ(films.size(), 2u);
    const auto& dune = films[0];
    const auto& heat = films[1];
    EXPECT_EQ(heat["jeunesse"], true);
    EXPECT_EQ(heat["classification"], 0);
    EXPECT_EQ(heat["synopsis"], "Un braqueur et un policier.") << heat.dump();
    EXPECT_EQ(dune["jeunesse"], false);
    // No picture beside Dune: a frame, "maison", so no poster key nor job.
    EXPECT_EQ(dune["affiche"], nullptr);
    EXPECT_FALSE(c.tables.images.contains(dune["id"].get<std::string>() + ".a"));
    EXPECT_TRUE(c.tables.images.contains(dune["id"].get<std::string>() + ".f"));
}

TEST(Construction, NaturesDesEpisodesParLaListeDesFillers)
{
    Petite p;
    for (auto nom : {"Bleach.S01E01.mkv", "Bleach.S01E08.mkv", "Bleach.S01E33.mkv", "Bleach.S01E34.mkv"})
        p.ajouter({"Séries/Bleach/Saison 1", nom});
    FicheTmdb fiche;
    fiche.tmdb = 30984; // Bleach in the fillers list
    p.e.cache.enrichi.tmdb[tmdb_cle_recherche(false, std::nullopt, "Bleach", std::nullopt)] = fiche;
    // The user says episode 34 is mixed.
    const auto c0 = catalogue_construire(p.e);
    const auto id34 = episodes_de(c0.document)[3]["id"].get<std::string>();
    p.e.reglage.natures[id34] = "mixte";
    const auto c = catalogue_construire(p.e);
    const auto& serie = c.document["series"][0];
    EXPECT_EQ(serie["horsSerie"], true);
    const auto& eps = episodes_de(c.document);
    ASSERT_EQ(eps.size(), 4u);
    EXPECT_EQ(eps[0]["nature"], "canon");
    EXPECT_EQ(eps[1]["nature"], "mixte");
    EXPECT_EQ(eps[2]["nature"], "horsSerie");
    EXPECT_EQ(eps[3]["nature"], "mixte");
    EXPECT_EQ(eps[3]["natureCorrigee"], true);
    EXPECT_FALSE(eps[2].contains("natureCorrigee"));
    EXPECT_EQ(c.tmdb_series, (std::vector<std::uint64_t>{30984}));
}

TEST(Construction, AttenteDeDecisionEnfantsUneFoisParElement)
{
    Petite p;
    p.ajouter({"Films/A", "Heat.1995.720p.mkv"});
    p.ajouter({"Films/B", "Heat.1995.1080p.mkv"}); // merged with the first: one item
    const auto dune = p.ajouter({"Films", "Dune.2021.mkv"});
    p.ajouter({"Enfants", "Bambi.1942.mkv"});
    p.ajouter({"Séries/Show/Saison 1", "Show.S01E01.mkv"});
    p.e.reglage.enfants = {"V/Enfants"};
    p.e.reglage.pour_enfants[dune] = false; // decided
    const auto c = catalogue_construire(p.e);
    EXPECT_EQ(c.a_trier, 2u); // Heat once, the series once
}

// A series whose one broadcast season of TMDB an episode group splits in two (the folders
// say so too): TMDB's counts are judged in their own numbering, so a library that holds
// nothing beyond them does not ask for its order every day; an episode TMDB does not know does.
TEST(Construction, OrdreTmdbDUnGroupeJugeDansLaNumerotationDesComptes)
{
    Petite p;
    for (auto [dossier, nom] : {std::pair{"Saison 1", "Essai.S01E01.mkv"}, {"Saison 1", "Essai.S01E02.mkv"},
                                {"Saison 2", "Essai.S01E03.mkv"}, {"Saison 2", "Essai.S01E04.mkv"}})
        p.ajouter({std::string("Séries/Essai/") + dossier, nom});
    FicheTmdb fiche;
    fiche.tmdb = 4242;
    p.e.cache.enrichi.tmdb[tmdb_cle_recherche(false, std::nullopt, "Essai", std::nullopt)] = fiche;
    OrdreTmdb ordre;
    ordre.comptes = {{1, 4}};
    ordre.groupe = GroupeTmdb{"g1", "TVDB", {{1, std::nullopt, {{1, 1}, {1, 2}}}, {2, std::nullopt, {{1, 3}, {1, 4}}}}};
    p.e.cache.enrichi.ordres[4242] = ordre;
    auto c = catalogue_construire(p.e);
    ASSERT_EQ(c.document["series"].size(), 1u) << c.document.dump();
    EXPECT_EQ(c.document["series"][0]["saisons"].size(), 2u) << c.document["series"][0].dump();
    EXPECT_EQ(c.tmdb_series, (std::vector<std::uint64_t>{4242}));
    EXPECT_TRUE(c.tmdb_a_completer.empty());

    // A fifth episode, broadcast after TMDB's counts were read.
    p.ajouter({"Séries/Essai/Saison 2", "Essai.S01E05.mkv"});
    c = catalogue_construire(p.e);
    EXPECT_EQ(c.tmdb_a_completer, (std::vector<std::uint64_t>{4242}));
}
