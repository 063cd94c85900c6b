// Chunked takes and karaoke stems, the lists and removal of takes and karaokes, and the
// lyrics of tracks, through the real command table on the headless backend.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"
#include "reglages_musique.hpp"
#include "gabarits.hpp"
#include "musique/etat.hpp"
#include "musique/fichiers/lecture_fichier.hpp"
#include "musique/fichiers/paroles.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/magasin/magasin.hpp"

using namespace zizuze;
using namespace zizuze::musique;
namespace fs = std::filesystem;
using nlohmann::json;
using Entetes = std::vector<std::pair<std::string, std::string>>;

namespace {

const std::vector<std::uint8_t> WEBM = [] {
    std::vector<std::uint8_t> v{0x1A, 0x45, 0xDF, 0xA3};
    v.resize(40, 7);
    return v;
}();
const std::vector<std::uint8_t> MP4 = [] {
    std::vector<std::uint8_t> v{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'M', '4', 'A', ' '};
    v.resize(30, 9);
    return v;
}();

cadre::ReponseIpc envoyer(test::AppliEssai& essai, const std::string& commande, Entetes entetes,
                          std::vector<std::uint8_t> corps, const std::string& fenetre = "musique")
{
    cadre::RequeteIpc r;
    r.commande = commande;
    r.fenetre = r.webview = fenetre;
    r.origine = test::AppliEssai::site();
    r.entetes = std::move(entetes);
    r.corps = std::move(corps);
    return essai.moteur().invoquer(std::move(r)).get();
}

std::vector<std::uint8_t> morceau(const std::vector<std::uint8_t>& v, std::size_t a, std::size_t b)
{
    return {v.begin() + static_cast<std::ptrdiff_t>(a), v.begin() + static_cast<std::ptrdiff_t>(b)};
}

} // namespace

TEST(MusiqueEnvois, ChantsEnTranchesListesEtSuppression)
{
    test::AppliEssai essai(test::reglages_musique());
    essai.fenetre("musique");
    const std::string cle = "ABCDEF0123456789";
    auto fiche = "%7B%22titre%22%3A%22Ok%22%2C%22dureeMs%22%3A90000000%7D";
    auto tranche = [&](std::size_t a, std::size_t b, const std::vector<std::uint8_t>& v, std::string debut = "") {
        return envoyer(essai, "musique_chant_ajouter",
                       {{"x-cle", cle}, {"x-debut", debut.empty() ? std::to_string(a) : debut},
                        {"x-total", std::to_string(v.size())}, {"x-fiche", fiche}},
                       morceau(v, a, b));
    };
    auto dossier = *dossier_enregistrements();

    // Refusals before anything is written.
    struct Cas {
        Entetes entetes;
        std::vector<std::uint8_t> corps;
        std::string erreur;
    } cas[] = {
        {{{"x-cle", "xyz"}, {"x-debut", "0"}, {"x-total", "40"}}, WEBM, "clé refusée"},
        {{{"x-cle", cle}, {"x-debut", "-0"}, {"x-total", "40"}}, WEBM, "début manquant"},
        {{{"x-cle", cle}, {"x-debut", "0"}}, WEBM, "taille manquante"},
        {{{"x-cle", cle}, {"x-debut", "0"}, {"x-total", "15"}}, WEBM, "enregistrement refusé (15 octets)"},
        {{{"x-cle", cle}, {"x-debut", "0"}, {"x-total", "83886081"}}, WEBM, "enregistrement refusé (83886081 octets)"},
        {{{"x-cle", cle}, {"x-debut", "0"}, {"x-total", "40"}}, {1, 2, 3}, "enregistrement refusé : MP4 (AAC) ou WebM (Opus) attendu"},
        {{{"x-cle", cle}, {"x-debut", "30"}, {"x-total", "40"}}, WEBM, "tranche hors d'ordre"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(envoyer(essai, "musique_chant_ajouter", c.entetes, c.corps).erreur, c.erreur);
    EXPECT_FALSE(fs::exists(dossier / (cle + ".part")));

    // Two chunks; a repeated chunk deletes the partial file; then it starts over.
    ASSERT_EQ(tranche(0, 16, WEBM, "+0").sorte, cadre::ReponseIpc::Sorte::valeur);
    EXPECT_EQ(fs::file_size(dossier / (cle + ".part")), 16u);
    EXPECT_EQ(tranche(8, 20, WEBM).erreur, "tranche hors d'ordre");
    EXPECT_FALSE(fs::exists(dossier / (cle + ".part")));
    EXPECT_TRUE(tranche(16, 40, WEBM).erreur.starts_with("tranche sans début : "));
    ASSERT_EQ(tranche(0, 16, WEBM).sorte, cadre::ReponseIpc::Sorte::valeur);
    ASSERT_EQ(tranche(16, 40, WEBM).sorte, cadre::ReponseIpc::Sorte::valeur);
    EXPECT_EQ(test::lire_fichier(dossier / (cle + ".webm")), std::string(WEBM.begin(), WEBM.end()));
    EXPECT_FALSE(fs::exists(dossier / (cle + ".part")));

    auto liste = essai.appeler("musique", "musique_chants", json::object());
    ASSERT_EQ(liste.valeur.size(), 1u) << liste.erreur;
    EXPECT_EQ(liste.valeur[0]["cle"], cle);
    EXPECT_EQ(liste.valeur[0]["titre"], "Ok");
    EXPECT_EQ(liste.valeur[0]["dureeMs"], 86400000);
    EXPECT_EQ(liste.valeur[0]["type"], "audio/webm");

    // The same take again as MP4 in one chunk: the WebM file goes.
    ASSERT_EQ(tranche(0, MP4.size(), MP4).sorte, cadre::ReponseIpc::Sorte::valeur);
    EXPECT_TRUE(fs::exists(dossier / (cle + ".m4a")));
    EXPECT_FALSE(fs::exists(dossier / (cle + ".webm")));
    liste = essai.appeler("musique", "musique_chants", json::object());
    ASSERT_EQ(liste.valeur.size(), 1u);
    EXPECT_EQ(liste.valeur[0]["type"], "audio/mp4");
    EXPECT_EQ(liste.valeur[0]["taille"], MP4.size() + fs::file_size(dossier / (cle + ".json")));

    // Removal: every file of the key, nothing else.
    test::ecrire_fichier(dossier / (cle + "x.json"), "{}");
    EXPECT_EQ(essai.appeler("musique", "musique_chant_supprimer", json{{"cle", "ABCDEF012345678g"}}).erreur,
              "clé refusée");
    ASSERT_EQ(essai.appeler("musique", "musique_chant_supprimer", json{{"cle", cle}}).sorte,
              cadre::ReponseIpc::Sorte::valeur);
    EXPECT_FALSE(fs::exists(dossier / (cle + ".m4a")));
    EXPECT_FALSE(fs::exists(dossier / (cle + ".json")));
    EXPECT_TRUE(fs::exists(dossier / (cle + "x.json")));
    EXPECT_EQ(essai.appeler("musique", "musique_chants", json::object()).valeur, json::array());
}

TEST(MusiqueEnvois, PistesDeKaraokeEtParoles)
{
    test::AppliEssai essai(test::reglages_musique());
    essai.fenetre("musique");
    essai.fenetre("musique-mini");
    const std::string id = "0123456789abcdef";
    auto piste = [&](const std::string& nom, const std::vector<std::uint8_t>& v) {
        return envoyer(essai, "musique_karaoke_piste",
                       {{"x-id", id}, {"x-piste", nom}, {"x-debut", "0"}, {"x-total", std::to_string(v.size())}}, v);
    };
    auto k = *dossier_karaoke();
    EXPECT_EQ(piste("basse", WEBM).erreur, "piste refusée");
    auto les_deux = WEBM;
    les_deux[4] = 'f', les_deux[5] = 't', les_deux[6] = 'y', les_deux[7] = 'p';
    EXPECT_EQ(piste("acc", les_deux).erreur, "piste refusée : WebM (Opus) attendu");
    ASSERT_EQ(piste("acc", WEBM).sorte, cadre::ReponseIpc::Sorte::valeur);
    EXPECT_TRUE(fs::exists(k / (id + ".acc.pret")));

    // A karaoke with its two stems lists; its lyrics can be written.
    fs::rename(k / (id + ".acc.pret"), k / (id + ".acc.webm"));
    test::ecrire_fichier(k / (id + ".voix.webm"), "v");
    test::ecrire_fichier(k / (id + ".json"), json{{"id", id}, {"titre", "T"}, {"date", 5}}.dump());
    EXPECT_EQ(essai.appeler("musique", "musique_karaoke_paroles", json{{"id", "ffffffffffffffff"}, {"texte", "x"}}).sorte,
              cadre::ReponseIpc::Sorte::valeur);
    EXPECT_FALSE(fs::exists(k / "ffffffffffffffff.lrc"));
    EXPECT_EQ(essai.appeler("musique", "musique_karaoke_paroles",
                            json{{"id", id}, {"texte", std::string(PAROLES_LRC_MAX + 1, 'a')}})
                  .erreur,
              "paroles refusées");
    ASSERT_EQ(essai.appeler("musique", "musique_karaoke_paroles", json{{"id", id}, {"texte", ""}}).sorte,
              cadre::ReponseIpc::Sorte::valeur);
    auto l = essai.appeler("musique", "musique_karaokes", json::object()).valeur;
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0]["compresse"], true);
    EXPECT_EQ(l[0]["paroles"], true);
    ASSERT_EQ(essai.appeler("musique", "musique_karaoke_supprimer", json{{"id", id}}).sorte,
              cadre::ReponseIpc::Sorte::valeur);
    EXPECT_TRUE(fs::is_empty(k));

    // Lyrics of a library track: beside file, then stored, then embedded.
    test::DossierTemporaire d;
    test::musique::ffmpeg({"-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "libmp3lame", (d / "Chanson.mp3").string()});
    // Embedded lyrics (USLT) written by another tagger.
    auto uslt = test::executer({"/usr/bin/python3", "-c",
                                "import sys\nfrom mutagen.id3 import ID3, USLT\nt = ID3(sys.argv[1])\n"
                                "t.add(USLT(encoding=3, lang='fra', desc='', text='Paroles du tag'))\nt.save()",
                                (d / "Chanson.mp3").string()});
    ASSERT_EQ(uslt.code, 0) << uslt.erreurs;
    auto etat = essai.appli().etat<Musique>();
    CachePochettes cache;
    auto m = musique_lire_fichier(d / "Chanson.mp3", *dossier_pochettes(), cache);
    ASSERT_TRUE(m) << m.error();
    ASSERT_TRUE(avec_index(*etat, [&](IndexMusique& i) { i.titres.push_back(*m); }));
    auto paroles = [&](const std::string& fenetre) { return essai.appeler(fenetre, "musique_paroles", json{{"id", m->id}}); };
    auto p = paroles("musique-mini");
    ASSERT_EQ(p.sorte, cadre::ReponseIpc::Sorte::valeur) << p.erreur;
    EXPECT_EQ(p.valeur, (json{{"source", "integrees"}, {"texte", "Paroles du tag"}}));
    EXPECT_EQ(essai.appeler("musique-mini", "musique_paroles_enregistrer", json{{"id", m->id}, {"texte", "x"}}).sorte,
              cadre::ReponseIpc::Sorte::erreur);
    ASSERT_EQ(essai.appeler("musique", "musique_paroles_enregistrer", json{{"id", m->id}, {"texte", ""}}).sorte,
              cadre::ReponseIpc::Sorte::valeur);
    EXPECT_EQ(paroles("musique").valeur, (json{{"source", "internet"}, {"texte", ""}}));
    test::ecrire_fichier(d / "Chanson.LRC", "[00:01]caf\xE9");
    EXPECT_EQ(paroles("musique").valeur, (json{{"source", "lrc"}, {"texte", "[00:01]caf\xC3\xA9"}}));
    EXPECT_EQ(essai.appeler("musique", "musique_paroles_enregistrer",
                            json{{"id", "ffffffffffffffff"}, {"texte", "x"}}).erreur,
              "morceau inconnu");
    EXPECT_EQ(essai.appeler("musique", "musique_paroles", json{{"id", "nope"}}).erreur, "morceau inconnu");
}
