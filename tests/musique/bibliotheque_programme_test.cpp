// The library commands through the program's own pieces: the headless backend, the real
// command table behind the access check, the folder picker answered by the backend, the
// refresh and watch threads, the windows the commands open and the opened-files handler.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"
#include "coquille/texte.hpp"
#include "reglages_musique.hpp"
#include "gabarits.hpp"
#include "musique/bibliotheque/lancement.hpp"
#include "musique/commandes/lecture.hpp"
#include "musique/etat.hpp"
#include "musique/fenetres/fenetres.hpp"
#include "musique/fenetres/ouverts.hpp"
#include "musique/magasin/empreinte.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace zizuze::musique;
namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

void piste_mp3(const fs::path& p)
{
    fs::create_directories(p.parent_path());
    test::musique::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.3", "-ac", "1", "-c:a", "libmp3lame",
                           "-b:a", "32k", p.string()});
}

} // namespace

TEST(MusiqueBibliothequeProgramme, DossiersVuesEtGardes)
{
    test::AppliEssai essai(test::reglages_musique());
    for (auto l : {"musique", "musique-mini", "main"})
        essai.fenetre(l);
    test::DossierTemporaire d;
    fs::path lib = d / "Ma musique";
    piste_mp3(lib / "Jazz" / "a.mp3");
    piste_mp3(lib / "b.mp3");

    std::string choisi = lib.string();
    essai.moteur().repondre_dialogues([&](const cadre::DemandeDialogue& q) {
        cadre::ReponseDialogue r;
        r.accepte = q.dossiers && !choisi.empty();
        if (r.accepte)
            r.chemins = {choisi};
        return r;
    });

    // Settings commands: the main window only.
    // (The access check already keeps other windows out.)
    EXPECT_EQ(essai.appeler("musique", "musique_reglages_etat", json::object()).sorte, cadre::ReponseIpc::Sorte::erreur);
    auto v = essai.appeler("main", "musique_reglages_ajouter_dossier", json::object());
    ASSERT_EQ(v.sorte, cadre::ReponseIpc::Sorte::valeur) << v.erreur;
    EXPECT_EQ(v.valeur["dossiers"][0]["chemin"], lib.string());
    auto dialogues = essai.moteur().dialogues();
    ASSERT_FALSE(dialogues.empty());
    EXPECT_EQ(dialogues.back().fenetre, "main");

    // The full refresh runs in the background; the view shows it when done.
    json vue;
    ASSERT_TRUE(test::attendre([&] {
        vue = essai.appeler("main", "musique_reglages_etat", json::object()).valeur;
        return vue["titres"] == 2 && vue["indexation"].is_null();
    }, 30s)) << vue.dump();
    EXPECT_EQ(vue["dossiers"][0]["titres"], 2);
    EXPECT_EQ(vue["octets"], fs::file_size(lib / "Jazz" / "a.mp3") + fs::file_size(lib / "b.mp3"));

    // The music page's view: folder name, relative folder of each track, no path.
    auto b = essai.appeler("musique-mini", "musique_bibliotheque", json::object());
    ASSERT_EQ(b.sorte, cadre::ReponseIpc::Sorte::valeur) << b.erreur;
    EXPECT_EQ(b.valeur["dossiers"][0]["nom"], "Ma musique");
    std::map<std::string, json> par_nom;
    for (const auto& t : b.valeur["titres"])
        par_nom[t["nomFichier"]] = t;
    ASSERT_EQ(par_nom.size(), 2u);
    EXPECT_EQ(par_nom["a.mp3"]["dossier"], "Jazz");
    EXPECT_EQ(par_nom["b.mp3"]["dossier"], "");
    EXPECT_EQ(par_nom["a.mp3"]["racine"], 0);
    EXPECT_FALSE(par_nom["a.mp3"].contains("chemin"));
    EXPECT_EQ(essai.appeler("musique-mini", "musique_actualiser", json::object()).erreur,
              "réservé à la fenêtre du lecteur de musique");
    EXPECT_TRUE(essai.appeler("musique", "musique_indexation", json::object()).valeur.is_null());

    // The watch follows the folder: a track copied in shows up by itself.
    auto etat = essai.appli().etat<Musique>();
    ASSERT_TRUE(test::attendre([&] { return static_cast<bool>(*etat->surveillance.verrouiller()); }, 30s));
    piste_mp3(d / "c.mp3");
    fs::rename(d / "c.mp3", lib / "Jazz" / "c.mp3");
    ASSERT_TRUE(test::attendre([&] {
        return essai.appeler("main", "musique_reglages_etat", json::object()).valeur["titres"] == 3;
    }, 30s));

    // Adding a folder inside the library changes nothing; cancelling changes nothing.
    choisi = (lib / "Jazz").string();
    v = essai.appeler("musique", "musique_ajouter_dossier", json::object());
    EXPECT_EQ(v.valeur["dossiers"].size(), 1u);
    choisi.clear();
    v = essai.appeler("musique", "musique_ajouter_dossier", json::object());
    EXPECT_EQ(v.valeur["dossiers"].size(), 1u);

    // Removing out of range leaves it; removing rank 0 empties the library and the watch.
    ASSERT_TRUE(test::attendre([&] { return !etat->indexation.verrouiller()->has_value(); }, 30s));
    v = essai.appeler("musique", "musique_retirer_dossier", json{{"rang", 5}});
    EXPECT_EQ(v.valeur["dossiers"].size(), 1u);
    v = essai.appeler("main", "musique_reglages_retirer_dossier", json{{"rang", 0}});
    EXPECT_EQ(v.valeur["dossiers"].size(), 0u);
    EXPECT_EQ(v.valeur["titres"], 0);
    EXPECT_TRUE(test::attendre([&] { return !*etat->surveillance.verrouiller(); }, 30s));
}

TEST(MusiqueBibliothequeProgramme, FichiersOuvertsFenetresEtEtat)
{
    test::AppliEssai essai(test::reglages_musique());
    essai.fenetre("main");
    test::DossierTemporaire d;
    piste_mp3(d / "Chanson.MP3");
    test::ecrire_fichier(d / "faux.mp3", "pas de musique ici, vraiment pas du tout");

    auto n = musique_ouvrir_fichiers(essai.appli(), {"brenza", "--demarrage-auto", "notes.txt", "Chanson.MP3",
                                                     (d / "faux.mp3").string()},
                                     d.chemin().string());
    EXPECT_EQ(n, 1u);
    // The music window was opened on its page; the mini player is not open.
    auto f = essai.moteur().fenetre("musique");
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->etat.url.ends_with("/musique")) << f->etat.url;
    auto ids = essai.appeler("musique", "musique_a_jouer", json::object()).valeur;
    EXPECT_EQ(ids, json::array({musique_id_chemin(d / "Chanson.MP3")}));
    EXPECT_EQ(essai.appeler("musique", "musique_a_jouer", json::object()).valeur, json::array());

    // A second hand-over with the window open runs the page's hook.
    EXPECT_EQ(musique_ouvrir_fichiers(essai.appli(), {"brenza", (d / "Chanson.MP3").string()}, "/"), 1u);
    f = essai.moteur().fenetre("musique");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->scripts.back(), "window.__qmNouveaux&&window.__qmNouveaux()");

    // Window title.
    auto r = essai.appeler("musique", "musique_etat", json{{"lecture", true}, {"titre", "Nina\t- Feeling"}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    EXPECT_EQ(essai.moteur().fenetre("musique")->etat.titre, "Nina- Feeling — ZIZUZE Musique");
    EXPECT_EQ(titre_fenetre_musique("\x01\x02"), "ZIZUZE Musique");
    EXPECT_EQ(titre_fenetre_musique(std::string(250, 'a')), std::string(200, 'a') + " — ZIZUZE Musique");

    // The mini player: opened by the player only, closed by either window.
    EXPECT_EQ(essai.appeler("main", "musique_mini", json{{"ouvrir", true}}).sorte, cadre::ReponseIpc::Sorte::erreur);
    ASSERT_EQ(essai.appeler("musique", "musique_mini", json{{"ouvrir", true}}).sorte, cadre::ReponseIpc::Sorte::valeur);
    ASSERT_TRUE(test::attendre([&] { return essai.moteur().fenetre("musique-mini").has_value(); }, 30s));
    auto mini = essai.moteur().fenetre("musique-mini");
    EXPECT_TRUE(mini->etat.url.ends_with("/musique?mini=1"));
    EXPECT_EQ(essai.appeler("musique-mini", "musique_mini", json{{"ouvrir", true}}).erreur,
              "seul le lecteur ouvre le mini-lecteur");
    EXPECT_EQ(essai.appeler("musique-mini", "musique_montrer", json::object()).sorte, cadre::ReponseIpc::Sorte::valeur);
    EXPECT_EQ(essai.appeler("musique-mini", "musique_mini", json{{"ouvrir", false}}).sorte,
              cadre::ReponseIpc::Sorte::valeur);
    EXPECT_TRUE(test::attendre([&] { return !essai.moteur().fenetre("musique-mini"); }, 30s));

    // Destroying the music window takes the mini player along.
    ASSERT_TRUE(traiter_menu_musique(essai.appli(), "musique-mini"));
    ASSERT_TRUE(test::attendre([&] { return essai.moteur().fenetre("musique-mini").has_value(); }, 30s));
    (void)essai.appli().fenetre("musique")->detruire();
    EXPECT_TRUE(test::attendre([&] { return !essai.moteur().fenetre("musique-mini"); }, 30s));
    EXPECT_EQ(essai.appeler("musique", "musique_ouvrir_fenetre", json::object()).sorte,
              cadre::ReponseIpc::Sorte::erreur);
    ASSERT_EQ(essai.appeler("main", "musique_ouvrir_fenetre", json::object()).sorte, cadre::ReponseIpc::Sorte::valeur);
    EXPECT_TRUE(test::attendre([&] { return essai.moteur().fenetre("musique").has_value(); }, 30s));
}

TEST(MusiqueBibliothequeProgramme, FinDeRelectureAvecVerrouEmpoisonne)
{
    test::AppliEssai essai(test::reglages_musique());
    auto etat = essai.appli().etat<Musique>();
    // A holder failed while the flag was set: the lock is poisoned, the flag still set.
    try {
        auto g = etat->indexation.verrouiller();
        *g = std::pair<std::uint64_t, std::uint64_t>{0, 0};
        throw std::runtime_error("échec");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(etat->indexation.empoisonne());
    EXPECT_FALSE(lancer_relecture(essai.appli(), DemandeRelecture{}));
    // The refresh thread's end clears the flag anyway, so later refreshes run again.
    relecture_musique(essai.appli(), DemandeRelecture{{}, {}, {}, true});
    EXPECT_FALSE(etat->indexation.empoisonne());
    EXPECT_FALSE(etat->indexation.verrouiller()->has_value());
    EXPECT_TRUE(lancer_relecture(essai.appli(), DemandeRelecture{{}, {}, {}, true}));
    EXPECT_TRUE(test::attendre([&] { return !etat->indexation.verrouiller()->has_value(); }, 30s));
}

// Two tracks whose names differ in one byte that is not UTF-8: the page's view lists them
// apart, each with its own id and a file name that gives its bytes back.
TEST(MusiqueBibliothequeProgramme, NomsLatin1ListesAPart)
{
    test::AppliEssai essai(test::reglages_musique());
    for (auto l : {"musique", "musique-mini", "main"})
        essai.fenetre(l);
    test::DossierTemporaire d;
    const fs::path lib = d / "Musique";
    piste_mp3(lib / "Fr\xE8re.mp3");
    piste_mp3(lib / "Fr\xE9re.mp3");
    essai.moteur().repondre_dialogues([&](const cadre::DemandeDialogue&) {
        return cadre::ReponseDialogue{true, {lib.string()}};
    });
    ASSERT_EQ(essai.appeler("main", "musique_reglages_ajouter_dossier", json::object()).sorte,
              cadre::ReponseIpc::Sorte::valeur);
    json vue;
    ASSERT_TRUE(test::attendre([&] {
        vue = essai.appeler("main", "musique_reglages_etat", json::object()).valeur;
        return vue["titres"] == 2 && vue["indexation"].is_null();
    }, 30s)) << vue.dump();
    auto b = essai.appeler("musique-mini", "musique_bibliotheque", json::object());
    ASSERT_EQ(b.sorte, cadre::ReponseIpc::Sorte::valeur) << b.erreur;
    std::set<std::string> noms, ids;
    for (const auto& t : b.valeur["titres"]) {
        noms.insert(coquille::nom_de_texte(t["nomFichier"].get<std::string>()));
        ids.insert(t["id"].get<std::string>());
    }
    EXPECT_EQ(noms, (std::set<std::string>{"Fr\xE8re.mp3", "Fr\xE9re.mp3"})) << b.valeur.dump();
    EXPECT_EQ(ids.size(), 2u) << b.valeur.dump();
}
