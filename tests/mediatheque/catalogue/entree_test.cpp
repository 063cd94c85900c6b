// The members of a catalogue entry: descriptive (four sources), technical (probe, subtitles,
// tables) and the selections of the views.
#include "mediatheque/catalogue/descriptif.hpp"
#include "mediatheque/catalogue/sequences_vues.hpp"
#include "mediatheque/catalogue/technique.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace zizuze::mediatheque;
using Json = nlohmann::json;

namespace {

NomAnalyse nom_alien()
{
    NomAnalyse n;
    n.titre = "Alien";
    n.annee = 1979;
    n.resolution = "1080p";
    n.langue = "fr";
    return n;
}

InfosEnregistrees infos_alien()
{
    InfosEnregistrees i;
    i.wikidata = "Q103569";
    i.titre = "Alien, le huitième passager";
    i.titre_original = "Alien";
    i.annee = 1979;
    i.genres = {"film de science-fiction", "film d'horreur"};
    i.realisateurs = {"Ridley Scott"};
    i.acteurs = {"Sigourney Weaver"};
    i.classification = 12;
    i.synopsis = "Un cargo spatial...";
    i.lien_resume = "https://fr.wikipedia.org/wiki/Alien";
    return i;
}

} // namespace

TEST(EntreeDescriptif, SourcesParOrdreDeConfiance)
{
    const auto nom = nom_alien();
    Json e = Json::object();
    entree_descriptif_remplir(e, nom, nullptr, nullptr, nullptr, "fr");
    EXPECT_EQ(e, Json::parse(R"({"titre":"Alien","titreOriginal":null,"annee":1979,"synopsis":null,
        "sourceInfos":"nom","sourceResume":null,"lienResume":null,"classification":null,"genres":[],
        "realisateurs":[],"acteurs":[],"wikidata":null})"));

    NfoLu nfo;
    nfo.titre = "Alien (Director's Cut)";
    Correction corr;
    corr.titre = "Alien";
    e = Json::object();
    entree_descriptif_remplir(e, nom, &nfo, nullptr, &corr, "fr");
    EXPECT_EQ(e["titre"], "Alien");
    EXPECT_EQ(e["sourceInfos"], "nfo");

    const auto infos = infos_alien();
    NfoLu sans_titre;
    sans_titre.synopsis = "Résumé du .nfo";
    sans_titre.classification = "inconnu";
    sans_titre.acteurs = {{"Tom Skerritt", ""}};
    e = Json::object();
    entree_descriptif_remplir(e, nom, &sans_titre, &infos, nullptr, "fr");
    EXPECT_EQ(e["sourceInfos"], "wikidata");
    EXPECT_EQ(e["synopsis"], "Résumé du .nfo");
    EXPECT_EQ(e["sourceResume"], "nfo");
    EXPECT_EQ(e["lienResume"], nullptr);
    EXPECT_EQ(e["classification"], 12);
    EXPECT_EQ(e["acteurs"], Json::parse(R"([{"nom":"Tom Skerritt","role":""}])"));
    EXPECT_EQ(e["titreOriginal"], "Alien");
    EXPECT_EQ(e["wikidata"], "Q103569");
    EXPECT_EQ(e["genres"], Json::parse(R"(["Science-fiction","Horreur"])"));

    e = Json::object();
    entree_descriptif_remplir(e, nom, nullptr, &infos, nullptr, "fr");
    EXPECT_EQ(e["sourceResume"], "wikipedia");
    EXPECT_EQ(e["lienResume"], "https://fr.wikipedia.org/wiki/Alien");
    EXPECT_EQ(e["acteurs"], Json::parse(R"([{"nom":"Sigourney Weaver"}])"));
    EXPECT_EQ(e["realisateurs"], Json::parse(R"(["Ridley Scott"])"));
}

TEST(EntreeDescriptif, GenresEnOrdreDeTable)
{
    NfoLu nfo;
    nfo.titre = "X";
    nfo.genres = {"Science-Fiction", "Drame", "Comédie dramatique", "Action", "Aventure"};
    Json e = Json::object();
    entree_descriptif_remplir(e, nom_alien(), &nfo, nullptr, nullptr, "fr");
    EXPECT_EQ(e["genres"], Json::parse(R"(["Action","Aventure","Comédie","Drame"])"));
}

TEST(EntreeDescriptif, CorrectionVersUneAutreOeuvreOublieLesAnciennesInfos)
{
    const auto infos = infos_alien();
    struct Cas {
        Correction correction;
        bool infos_gardees;
    };
    Correction autre_id;
    autre_id.wikidata = "Q471735";
    autre_id.titre = "Aliens";
    Correction meme_id;
    meme_id.wikidata = "Q103569";
    meme_id.annee = 1980;
    Correction autre_titre;
    autre_titre.titre = "Prometheus";
    Correction titre_original;
    titre_original.titre = "ALIEN";
    Correction annee_seule;
    annee_seule.annee = 1980;
    const Cas cas[] = {{autre_id, false}, {meme_id, true}, {autre_titre, false}, {titre_original, true},
                       {annee_seule, true}};
    for (const auto& c : cas) {
        Json e = Json::object();
        entree_descriptif_remplir(e, nom_alien(), nullptr, &infos, &c.correction, "fr");
        EXPECT_EQ(!e["synopsis"].is_null(), c.infos_gardees) << e.dump();
        EXPECT_EQ(!e["genres"].empty(), c.infos_gardees) << e.dump();
        EXPECT_EQ(e["sourceInfos"], c.infos_gardees ? "wikidata" : "correction");
        if (!c.infos_gardees) {
            EXPECT_EQ(e["classification"], nullptr);
            EXPECT_EQ(e["realisateurs"], Json::array());
            EXPECT_EQ(e["wikidata"], c.correction.wikidata ? Json(*c.correction.wikidata) : Json());
        }
    }
}

TEST(EntreeDescriptif, TriEnfantsGenresEtIdentifiants)
{
    struct Cas {
        Json entree;
        bool auto_enfants;
        bool attendu;
    };
    const Cas cas[] = {
        {Json::object(), false, true},
        {Json(3), false, true},
        {{{"classification", 12}}, false, false},
        {{{"classification", nullptr}}, false, true},
        {{{"famille", true}}, false, false},
        {{{"dossierEnfants", true}}, false, false},
        {{{"pourEnfants", false}}, false, false},
        {{{"jeunesse", true}}, false, true},
        {{{"jeunesse", true}}, true, false},
    };
    for (const auto& c : cas)
        EXPECT_EQ(enfants_a_trier(c.entree, c.auto_enfants), c.attendu) << c.entree << c.auto_enfants;

    EXPECT_EQ(genres_lire_json(Json::parse(R"({"genres":["a",1,"b",null]})")), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(genres_lire_json(Json::parse(R"({"genres":"a"})")).empty());
    EXPECT_TRUE(genres_lire_json(Json::array()).empty());

    std::vector<std::uint8_t> cle(32, 7);
    auto s = identifiant_hmac(cle, "s", "Films/Alien");
    EXPECT_EQ(s.size(), 21u);
    EXPECT_EQ(s, identifiant_hmac(cle, "s", "Films/Alien"));
    EXPECT_NE(s.substr(1), identifiant_hmac(cle, "d", "Films/Alien").substr(1));
    cle[0] = 8;
    EXPECT_NE(s, identifiant_hmac(cle, "s", "Films/Alien"));
}

TEST(EntreeTechnique, SousTitresSondeEtTables)
{
    DossierListe d;
    d.chemin = "Films/Alien";
    d.fichiers = {"Film.mkv", "Film.fr.srt", "Film.en.forced.ass", "film.zizuze.fr.srt"};
    SondeEnregistree sonde;
    sonde.duree_s = 5400.5;
    sonde.conteneur = "matroska";
    sonde.audio = {{0, "fr", "VF", 6, true, false, "eac3", std::nullopt}};
    sonde.integres = {{3, "fr", std::nullopt, false, false, false, "PGS", "hdmv_pgs_subtitle", std::nullopt},
                      {4, "en", "Signs", true, false, true, "ASS", "ass", true},
                      {5, "de", std::nullopt, false, true, true, "SubRip", "subrip", false}};
    sonde.chapitres = {{59.4, "Début"}, {-3, std::nullopt}};
    TablesCatalogue t;
    auto e = entree_technique_json("m1", "Film.mkv", nom_alien(), sonde, "Films/Alien/Film.mkv", d, t);

    std::vector<std::string> ids, origines;
    for (const auto& s : e["sousTitres"]) {
        ids.push_back(s["id"]);
        origines.push_back(s["origine"]);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"m1.s0", "m1.s1", "m1.s2", "m1.s3", "m1.s4", "m1.s5"}));
    EXPECT_EQ(e["sousTitres"][0]["lang"], "en");
    EXPECT_EQ(e["sousTitres"][0]["force"], true);
    EXPECT_EQ(e["sousTitres"][2]["origine"], "ia");
    EXPECT_EQ(e["sousTitres"][4]["effets"], true);
    EXPECT_FALSE(e["sousTitres"][3].contains("effets"));
    EXPECT_EQ(t.sous_titres.at("m1.s0"), (SourceSousTitre{"Films/Alien/Film.en.forced.ass", std::nullopt}));
    EXPECT_EQ(t.incrustations.at("m1.s0"),
              (SourceIncrustation{SourceIncrustation::Sorte::fichier_ass, "Films/Alien/Film.en.forced.ass", 0}));
    EXPECT_EQ(t.sous_titres.at("m1.s1").chemin, "Films/Alien/Film.fr.srt");
    EXPECT_FALSE(t.incrustations.contains("m1.s1"));
    // Picture track: drawn only, by stream index. ASS track: both, by rank among subtitles.
    EXPECT_FALSE(t.sous_titres.contains("m1.s3"));
    EXPECT_EQ(t.incrustations.at("m1.s3"),
              (SourceIncrustation{SourceIncrustation::Sorte::flux_image, "Films/Alien/Film.mkv", 3}));
    EXPECT_EQ(t.sous_titres.at("m1.s4"), (SourceSousTitre{"Films/Alien/Film.mkv", 4}));
    EXPECT_EQ(t.incrustations.at("m1.s4"),
              (SourceIncrustation{SourceIncrustation::Sorte::flux_ass, "Films/Alien/Film.mkv", 1}));
    EXPECT_EQ(t.sous_titres.at("m1.s5"), (SourceSousTitre{"Films/Alien/Film.mkv", 5}));
    EXPECT_FALSE(t.incrustations.contains("m1.s5"));
    EXPECT_EQ(t.medias.at("m1"), "Films/Alien/Film.mkv");

    EXPECT_EQ(e["dureeS"], 5401);
    EXPECT_EQ(e["chapitres"], Json::parse(R"([{"t":59,"titre":"Début"},{"t":0,"titre":null}])"));
    EXPECT_EQ(e["audio"], Json::parse(R"([{"rang":0,"langue":"fr","titre":"VF","canaux":6,"codec":"eac3",
        "profil":null,"defaut":true,"audiodescription":false}])"));
    EXPECT_EQ(e["video"], nullptr);
    EXPECT_EQ(e["conteneur"], "matroska");
    EXPECT_EQ(e["lu"], Json::parse(R"({"titre":"Alien","annee":1979,"langues":"fr","qualite":"1080p"})"));

    TablesCatalogue t2;
    auto sans = entree_technique_json("m2", "Film.mkv", nom_alien(), std::nullopt, "Films/Alien/Film.mkv", d, t2);
    EXPECT_EQ(sans["dureeS"], nullptr);
    EXPECT_EQ(sans["audio"], Json::array());
    EXPECT_EQ(sans["chapitres"], Json::array());
    EXPECT_EQ(sans["sousTitres"].size(), 3u);

    EXPECT_EQ(secondes_arrondies(59.5), 60u);
    EXPECT_EQ(secondes_arrondies(-0.7), 0u);
    EXPECT_EQ(secondes_arrondies(1e30), UINT64_MAX);
}

TEST(SequencesVues, RangeesNonGroupeesEtTaches)
{
    Json films = Json::array();
    for (int i = 0; i < 600; ++i)
        films.push_back({{"id", "f" + std::to_string(i)}, {"range", "vu"}, {"titre", "T"}});
    Json series = Json::parse(R"([{"saisons":[{"numero":1},{"episodes":[{"id":"e1","range":"x"}]}]}])");
    Json souvenirs = Json::parse(R"([{"videos":[{"id":"v1","range":"y","artiste":"A"}]}])");
    std::vector<Json> r;
    videos_rangees(films, series, souvenirs, 500, [&](Json v) { r.push_back(std::move(v)); });
    ASSERT_EQ(r.size(), 500u);
    EXPECT_EQ(r.back()["id"], "f499");

    Json melange = Json::parse(R"([{"id":"a","range":3},{"id":"b","range":null},{"id":"c","range":"r"}])");
    r.clear();
    videos_rangees(melange, series, souvenirs, 500, [&](Json v) { r.push_back(std::move(v)); });
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], Json::parse(R"({"id":"c","nomFichier":null,"titre":null,"annee":null,"dureeS":null,
        "aVerifier":null,"artiste":null,"range":"r"})"));
    EXPECT_EQ(r[1]["id"], "e1");
    EXPECT_EQ(r[2]["artiste"], "A");

    std::map<std::string, Json> table = {{"a", {{"titre", "Alien"}, {"annee", 1979}}}};
    Json liste = Json::parse(R"([{"id":"a"},{"titre":"sans id"},{"id":"b"}])");
    r.clear();
    films_non_groupes(liste, {"b"}, table, [&](Json v) { r.push_back(std::move(v)); });
    EXPECT_EQ(r, (std::vector<Json>{Json::parse(R"({"media":"a","titre":"Alien","annee":1979})")}));
    r.clear();
    films_non_groupes(liste, {}, table, [&](Json v) { r.push_back(std::move(v)); });
    EXPECT_EQ(r.size(), 2u);

    std::vector<TachePiste> taches(3);
    taches[0].etat = "attente";
    taches[1].etat = "encours";
    taches[2].etat = "attente";
    EXPECT_EQ(taches_en_attente(taches), 2u);
}
