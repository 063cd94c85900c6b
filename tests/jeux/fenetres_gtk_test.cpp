// Game windows under Xvfb, in an application of the test with the GTK backend and the
// program's command table, on a local site: the main page opens a game, the game page loads
// the game's address with its request, a close request the page never acknowledges destroys
// the window about 2.5 s later and the main page hears of it, and the place is kept and
// given back to the game at the next run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../cadre_gtk/site_local.hpp"
#include "appli/aiguilleur.hpp"
#include "appli/pdf_ouverts.hpp"
#include "cadre/gtk/moteur_gtk.hpp"
#include "configuration/configuration.hpp"
#include "demarrage/execution.hpp"
#include "documents/etat.hpp"
#include "fichiers/etat.hpp"
#include "hors_ligne/etat.hpp"
#include "jeux/placements.hpp"
#include "maj/etat.hpp"
#include "pdf/etat.hpp"
#include "support/environnement.hpp"
#include "support/fenetres_x.hpp"
#include "support/journal.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;

namespace {

using Journal = test::Journal;

const char* PRINCIPALE = R"(<!doctype html><html><head><title>ZIZUZE</title></head><body><script>
function envoyer(t){fetch('/journal',{method:'POST',body:t});}
window.addEventListener('zizuze:jeu-ferme',function(e){envoyer('ferme '+e.detail);});
(function go(){var i=window.__ZIZUZE__;if(!i){setTimeout(go,100);return;}
i.invoke('jeu_ouvrir_fenetre',{jeu:'sudoku-2',titre:'Sudoku',requete:'niveau=3'}).then(function(r){envoyer('reponse '+r);},function(e){envoyer('erreur '+e);});})();
</script></body></html>)";

const char* JEU = R"(<!doctype html><html><head><title>Sudoku</title></head><body style='margin:0;height:100vh;background:#4caf50'><script>
fetch('/journal',{method:'POST',body:'jeu '+location.pathname+location.search});
window.__jeuFermer=function(){fetch('/journal',{method:'POST',body:'fermeture demandee'});};
</script></body></html>)";

bool fs_contient(const std::filesystem::path& fichier, const std::string& texte)
{
    std::error_code ec;
    return std::filesystem::exists(fichier, ec) && test::lire_fichier(fichier).find(texte) != std::string::npos;
}

using test::attendre;

// The program's states for these windows, its command table and the site's origin.
cadre::Application construire(const test::SiteLocal& site)
{
    cadre::Constructeur c(cadre::creer_moteur_gtk());
    c.gerer<appli::PdfOuverts>()
        .gerer<hors_ligne::HorsLigne>()
        .gerer<maj::Maj>()
        .gerer<documents::DocumentsAPart>()
        .gerer<fichiers::TravailEnCours>()
        .gerer<pdf::FichiersPdf>();
    c.gestionnaire_ipc(appli::aiguilleur_commandes);
    auto contexte = configuration::contexte_pour_origine({}, site.origine());
    if (!contexte)
        throw std::runtime_error(contexte.error());
    auto construite = c.construire(std::move(*contexte));
    if (!construite)
        throw std::runtime_error(construite.error());
    return *construite;
}

bool ouvrir_principale(const cadre::Application& a, const test::SiteLocal& site)
{
    cadre::OptionsFenetre o;
    o.label = "main";
    o.url = site.origine() + "/";
    o.titre = "ZIZUZE";
    o.taille = cadre::Taille{400, 300};
    return a.creer_fenetre(std::move(o)).has_value();
}

} // namespace

TEST(FenetresJeuxGtk, OuvertureFermetureSansReponseEtPlace)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    Journal journal;
    test::SiteLocal site({{"/", PRINCIPALE}, {"/jeu", JEU}}, [&](const std::string&, const std::string& c) { journal.ajouter(c); });
    env.definir("BRENZA_URL", site.origine());
    auto a = construire(site);

    const auto places = env.donnees() / "com.brenza.desktop" / "fenetres-jeux.json";
    bool adresse = false, ouverte = false, place = false, demandee = false, gardee = false, fermee = false, partie = false;
    std::chrono::steady_clock::duration duree{};
    std::thread controle([&] {
        if (!ouvrir_principale(a, site))
            return a.quitter(1);
        adresse = attendre([&] { return journal.contient("jeu /jeu?jeu=sudoku-2&niveau=3"); }, 60s);
        ouverte = journal.contient("reponse ouverte");
        // The user moves the window: its place is written about a second later.
        if (auto jeu = a.fenetre("jeu-sudoku-2"))
            (void)jeu->appliquer(cadre::op::Deplacer{{50, 60}});
        place = attendre([&] { return fs_contient(places, "\"sudoku-2\""); }, 20s);
        // The user's close: the page is told, acknowledges and keeps its window.
        if (auto jeu = a.fenetre("jeu-sudoku-2"))
            (void)jeu->fermer();
        demandee = attendre([&] { return journal.contient("fermeture demandee"); }, 20s);
        std::this_thread::sleep_for(3s);
        gardee = a.fenetre("jeu-sudoku-2").has_value();
        // A page that hangs never acknowledges: the watchdog destroys its window.
        const auto demande = std::chrono::steady_clock::now();
        if (auto jeu = a.fenetre("jeu-sudoku-2")) {
            (void)jeu->evaluer("setTimeout(function(){for(;;){}},0);");
            std::this_thread::sleep_for(200ms);
            (void)jeu->fermer();
        }
        fermee = attendre([&] { return journal.contient("ferme sudoku-2"); }, 20s);
        duree = std::chrono::steady_clock::now() - demande;
        partie = !a.fenetre("jeu-sudoku-2");
        a.quitter(0);
    });
    const int code = a.executer(demarrage::traiter_evenement_execution);
    controle.join();

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(adresse) << journal.tout();
    EXPECT_TRUE(ouverte) << journal.tout();
    EXPECT_TRUE(place);
    EXPECT_TRUE(demandee) << journal.tout();
    EXPECT_TRUE(gardee);
    EXPECT_TRUE(fermee) << journal.tout();
    EXPECT_TRUE(partie);
    EXPECT_GE(duree, 2s) << std::chrono::duration_cast<std::chrono::milliseconds>(duree).count();
    EXPECT_LT(duree, 10s);
}

// A game moved and resized in one run opens at that place in the next: the file is all that
// carries over (the cache of the first run is forgotten, as a new process would start).
TEST(FenetresJeuxGtk, PlaceRetrouveeAuLancementSuivant)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    Journal journal;
    test::SiteLocal site({{"/", PRINCIPALE}, {"/jeu", JEU}}, [&](const std::string&, const std::string& c) { journal.ajouter(c); });
    env.definir("BRENZA_URL", site.origine());
    const auto places = env.donnees() / "com.brenza.desktop" / "fenetres-jeux.json";
    const cadre::Position ici{130, 90};
    const cadre::Taille taille{700, 520};

    std::optional<cadre::EtatFenetre> premier, second;
    for (int lancement : {1, 2}) {
        jeux::placements_essai_oublier();
        auto a = construire(site);
        std::thread controle([&] {
            if (!ouvrir_principale(a, site))
                return a.quitter(1);
            if (!attendre([&] { return journal.compter("reponse ouverte") == std::size_t(lancement); }, 60s))
                return a.quitter(2);
            auto jeu = a.fenetre("jeu-sudoku-2");
            if (!jeu)
                return a.quitter(3);
            if (lancement == 1) {
                // The user's move and resize, then the write a second later.
                (void)jeu->appliquer(cadre::op::Redimensionner{taille});
                (void)jeu->appliquer(cadre::op::Deplacer{ici});
                attendre([&] {
                    auto e = jeu->etat();
                    return e && e->position == ici && e->taille == taille && fs_contient(places, "\"l\":700");
                }, 20s);
                if (auto e = jeu->etat())
                    premier = *e;
            } else {
                attendre([&] {
                    auto e = jeu->etat();
                    return e && e->position == ici && e->taille == taille;
                }, 20s);
                if (auto e = jeu->etat())
                    second = *e;
            }
            a.quitter(0);
        });
        const int code = a.executer(demarrage::traiter_evenement_execution);
        controle.join();
        ASSERT_EQ(code, 0) << "run " << lancement << "\n" << journal.tout();
    }
    ASSERT_TRUE(premier && second);
    EXPECT_EQ(premier->position, ici);
    EXPECT_EQ(premier->taille, taille);
    EXPECT_TRUE(fs_contient(places, "\"sudoku-2\"")) << test::lire_fichier(places);
    EXPECT_EQ(second->position, ici);
    EXPECT_EQ(second->taille, taille);
    EXPECT_FALSE(second->maximisee);
}
