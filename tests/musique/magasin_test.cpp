// The music store and its index: identifiers, store paths, the index file in both
// directions, its load on first use (missing, damaged, unreadable) and its whole-file save.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/magasin/index_json.hpp"
#include "musique/magasin/magasin.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::musique;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

fs::path magasin(const test::EnvironnementIsole& env)
{
    return env.donnees() / "com.brenza.desktop" / "musique";
}

MorceauMusique morceau(const std::string& chemin, std::uint64_t taille = 1234)
{
    MorceauMusique m;
    m.chemin = chemin;
    m.id = musique_id_chemin(m.chemin);
    m.taille = taille;
    m.titre = "T";
    m.format = "mp3";
    return m;
}

} // namespace

TEST(MusiqueMagasin, Identifiants)
{
    EXPECT_EQ(musique_id_chemin(""), "cbf29ce484222325");
    EXPECT_EQ(musique_id_chemin("abc"), "e71fa2190541574b");
    EXPECT_EQ(empreinte_fnv_hex(std::string_view("abc")), "e71fa2190541574b");
    struct Cas {
        std::string id;
        bool valide;
    } cas[] = {{"0123456789ABCDEF", true}, {"0123456789abcdef", true}, {"0123456789abcde", false},
               {"0123456789abcdeg", false}, {"0123456789abcd\xc3\xa9", false}};
    for (const auto& c : cas)
        EXPECT_EQ(id_morceau_valide(c.id), c.valide) << c.id;
}

TEST(MusiqueMagasin, EnregistrementsEtKaraoke)
{
    test::EnvironnementIsole env;
    const std::string id = "0123456789abcdef";
    auto m = magasin(env);
    EXPECT_EQ(*dossier_pochettes(), m / "pochettes");
    EXPECT_EQ(*dossier_modeles_ia(), m / "modeles-ia");
    EXPECT_FALSE(fichier_enregistrement(id));
    fs::create_directories(m / "enregistrements");
    test::ecrire_fichier(m / "enregistrements" / (id + ".webm"), "w");
    EXPECT_EQ(fichier_enregistrement(id)->type_mime, "audio/webm");
    test::ecrire_fichier(m / "enregistrements" / (id + ".m4a"), "m");
    auto e = fichier_enregistrement(id);
    EXPECT_EQ(e->chemin.filename(), id + ".m4a");
    EXPECT_EQ(e->type_mime, "audio/mp4");
    EXPECT_FALSE(fichier_enregistrement("0123456789abcdeg"));

    fs::create_directories(m / "karaoke");
    test::ecrire_fichier(m / "karaoke" / (id + ".acc.webm"), "a");
    EXPECT_FALSE(fichier_karaoke(id));
    test::ecrire_fichier(m / "karaoke" / (id + ".wav"), "w");
    auto k = fichier_karaoke(id);
    EXPECT_EQ(k->type_mime, "audio/wav");
    EXPECT_FALSE(k->pistes);
    EXPECT_FALSE(fichier_karaoke_voix(id));
    test::ecrire_fichier(m / "karaoke" / (id + ".voix.webm"), "v");
    k = fichier_karaoke(id);
    EXPECT_EQ(k->chemin.filename(), id + ".acc.webm");
    EXPECT_TRUE(k->pistes);
    EXPECT_EQ(fichier_karaoke_voix(id)->filename(), id + ".voix.webm");
}

TEST(MusiqueMagasin, FormeDuFichierIndex)
{
    IndexMusique index;
    index.dossiers.push_back("/m");
    EXPECT_EQ(index_vers_texte(index), R"({"dossiers":["/m"],"ouverts":[],"titres":[],"version":1})");

    auto m = morceau("/m/a.mp3");
    m.gainPiste = 0.1f;
    m.chapitres.push_back({5, "Un"});
    index.titres.push_back(m);
    std::string texte = index_vers_texte(index);
    EXPECT_EQ(texte.find('\n'), std::string::npos);
    EXPECT_EQ(texte.find(' '), std::string::npos);
    EXPECT_NE(texte.find(R"("gainPiste":0.10000000149011612)"), std::string::npos) << texte;
    auto objet = json::parse(texte)["titres"][0];
    EXPECT_EQ(objet.size(), 27u);
    std::vector<std::string> cles;
    for (auto& [k, v] : objet.items())
        cles.push_back(k);
    EXPECT_EQ(cles.front(), "album");
    EXPECT_EQ(cles[3], "artisteAlbum");
    EXPECT_EQ(cles.back(), "titre");
    EXPECT_TRUE(objet["pochette"].is_null());
    // Written then read: the same records.
    auto relu = index_depuis_json(json::parse(texte));
    ASSERT_EQ(relu.titres.size(), 1u);
    EXPECT_EQ(relu.titres[0], m);
}

TEST(MusiqueMagasin, ReglesDeLecture)
{
    json v = json::parse(R"({"dossiers":["/a",3,"/b"],"titres":[
        {"titre":"sans chemin"},
        {"chemin":5},
        {"chemin":"/m/seul.mp3","id":"ffffffffffffffff"},
        {"chemin":"/m/x.mp3","pochette":"0123456789ABCDEF","gainPiste":1e300,"piste":-3,"disque":3.5,
         "annee":4294967297,"parolesIntegrees":"oui","chapitres":[{"titre":"sans debut"},{"debutMs":7}]},
        {"chemin":"/m/y.mp3","pochette":"abc","cretePiste":0.5}],
        "ouverts":{}})");
    auto index = index_depuis_json(v);
    EXPECT_EQ(index.dossiers, (std::vector<fs::path>{"/a", "/b"}));
    ASSERT_EQ(index.titres.size(), 3u);
    EXPECT_TRUE(index.ouverts.empty());
    const auto& seul = index.titres[0];
    EXPECT_EQ(seul.id, musique_id_chemin("/m/seul.mp3"));
    EXPECT_EQ(seul.titre, "");
    EXPECT_FALSE(seul.pochette);
    EXPECT_TRUE(seul.chapitres.empty());
    const auto& x = index.titres[1];
    EXPECT_EQ(x.pochette, "0123456789ABCDEF");
    EXPECT_FALSE(x.gainPiste);
    EXPECT_EQ(x.piste, 0u);
    EXPECT_EQ(x.disque, 0u);
    EXPECT_EQ(x.annee, 1u); // low 32 bits
    EXPECT_FALSE(x.parolesIntegrees);
    ASSERT_EQ(x.chapitres.size(), 1u);
    EXPECT_EQ(x.chapitres[0].debutMs, 7u);
    EXPECT_FALSE(index.titres[2].pochette);
    EXPECT_EQ(index.titres[2].cretePiste, 0.5f);

    json chapitres = json::array();
    chapitres.push_back(json::object()); // counts towards the 1000
    for (int i = 1; i < 1200; ++i)
        chapitres.push_back(json{{"debutMs", i}});
    auto i2 = index_depuis_json(json{{"titres", json::array({json{{"chemin", "/c"}, {"chapitres", chapitres}}})}});
    EXPECT_EQ(i2.titres[0].chapitres.size(), 999u);
    EXPECT_TRUE(index_depuis_json(json::array()).titres.empty());
}

TEST(MusiqueMagasin, OuvertsEtRecherches)
{
    IndexMusique index;
    index.titres.push_back(morceau("/lib/a.mp3"));
    for (int i = 0; i < 500; ++i)
        index.ouverts.push_back(morceau("/o/" + std::to_string(i)));
    auto premier = index.ouverts.front().id;
    index_ajouter_ouvert(index, morceau("/lib/a.mp3"));
    EXPECT_EQ(index.ouverts.size(), 500u);
    EXPECT_EQ(index.ouverts.front().id, premier);
    index_ajouter_ouvert(index, morceau("/nouveau"));
    EXPECT_EQ(index.ouverts.size(), 500u);
    EXPECT_NE(index.ouverts.front().id, premier);
    EXPECT_EQ(index.ouverts.back().chemin, "/nouveau");
    // Same id in both lists: titres wins.
    auto double_ = morceau("/lib/a.mp3");
    double_.titre = "ouvert";
    index.ouverts.push_back(double_);
    EXPECT_EQ(index_morceau_par_id(index, musique_id_chemin("/lib/a.mp3"))->titre, "T");
    EXPECT_FALSE(index_chemin_par_id(index, "0123456789ABCDEF"));

    // Playlist entries: ids found nowhere are passed over.
    std::vector<MorceauMusique> titres{morceau("/a"), morceau("/b")};
    titres[0].artiste = "Nina";
    titres[0].titre = "Feeling";
    titres[1].titre = "Seul";
    titres[1].dureeMs = 42;
    std::vector<std::string> ids{titres[0].id, "ffffffffffffffff", titres[1].id};
    std::span<const std::string> reste(ids);
    auto e1 = entree_liste_suivante(reste, titres, {});
    auto e2 = entree_liste_suivante(reste, titres, {});
    EXPECT_EQ(e1->libelle, "Nina - Feeling");
    EXPECT_EQ(e2->libelle, "Seul");
    EXPECT_EQ(e2->dureeMs, 42u);
    EXPECT_FALSE(entree_liste_suivante(reste, titres, {}));
}

TEST(MusiqueMagasin, ChargementEtEnregistrement)
{
    test::EnvironnementIsole env;
    auto dossier = magasin(env);
    {
        // No file: an empty index, nothing written.
        Musique etat;
        EXPECT_FALSE(chemin_morceau(etat, "0123456789abcdef"));
        EXPECT_FALSE(fs::exists(dossier));
        auto g0 = generation_musique();
        ASSERT_TRUE(avec_index(etat, [](IndexMusique& i) {
            i.dossiers.push_back("/lib");
            auto m = morceau("/lib/a.mp3");
            i.titres.push_back(m);
        }));
        ASSERT_TRUE(enregistrer_index_musique(etat));
        EXPECT_EQ(generation_musique(), g0 + 1);
        // Private: the store folder 0700, the index 0600.
        EXPECT_EQ(fs::status(dossier).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(fs::status(dossier / "index.json").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        auto id = musique_id_chemin("/lib/a.mp3");
        EXPECT_EQ(musique_fichier_separation(etat, id), dossier / "separations" / (id + "-1234.wav"));
        EXPECT_EQ(musique_chemin_studio(etat, id), dossier / "separations" / (id + "-1234.studio.wav"));
        EXPECT_TRUE(retenir_duree_morceau(etat, "ffffffffffffffff", 5));
        EXPECT_EQ(musique_copie_index(etat)->titres.size(), 1u);
    }
    std::string sauve = test::lire_fichier(dossier / "index.json");
    {
        // A save cut off in the middle leaves its temporary file and the previous index.
        test::ecrire_fichier(dossier / ".~index.json.abc123.zizuze", "{\"dossiers\":[\"/coup");
        test::ecrire_fichier(dossier / "index.json.part", "{\"dossiers\"");
        Musique etat;
        auto copie = musique_copie_index(etat);
        ASSERT_TRUE(copie);
        EXPECT_EQ(copie->dossiers, std::vector<fs::path>{"/lib"});
        ASSERT_TRUE(enregistrer_index_musique(etat));
        EXPECT_EQ(test::lire_fichier(dossier / "index.json"), sauve);
    }
    // A damaged file (cut short, or JSON of another shape) is set aside, never overwritten by
    // an empty index.
    for (const std::string abime : {"{", "[\"/lib\"]"}) {
        SCOPED_TRACE(abime);
        for (auto& e : fs::directory_iterator(dossier))
            if (e.path().filename().string().starts_with("index.json.illisible-"))
                fs::remove(e.path());
        test::ecrire_fichier(dossier / "index.json", abime);
        Musique etat;
        testing::internal::CaptureStderr();
        auto copie = musique_copie_index(etat);
        std::string journal = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(copie);
        EXPECT_TRUE(copie->dossiers.empty());
        EXPECT_NE(journal.find("musique : index illisible, repart de zéro : "), std::string::npos) << journal;
        bool garde = false;
        for (auto& e : fs::directory_iterator(dossier))
            if (e.path().filename().string().starts_with("index.json.illisible-"))
                garde = test::lire_fichier(e.path()) == abime;
        EXPECT_TRUE(garde);
        ASSERT_TRUE(enregistrer_index_musique(etat));
    }
    {
        // Not UTF-8: every operation fails and the file stays as it is.
        test::ecrire_fichier(dossier / "index.json", "{\"dossiers\":[\"\xff\"]}");
        Musique etat;
        auto r = enregistrer_index_musique(etat);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with("index de la musique illisible : ")) << r.error();
        EXPECT_EQ(test::lire_fichier(dossier / "index.json"), "{\"dossiers\":[\"\xff\"]}");
        EXPECT_FALSE(chemin_morceau(etat, "0123456789abcdef"));
    }
    {
        // A holder that failed leaves the lock poisoned.
        fs::remove(dossier / "index.json");
        Musique etat;
        EXPECT_THROW((void)avec_index(etat, [](IndexMusique&) -> int { throw std::runtime_error("x"); }),
                     std::runtime_error);
        EXPECT_EQ(enregistrer_index_musique(etat).error(), "poisoned lock: another task failed inside");
    }
}
