// The drawing overlay under Xvfb, in an application of the test with the GTK backend and the
// program's command table on a local site: the main page opens it over the screen, a stroke
// sent before the glass page loaded is drawn, the banner's stop button closes everything and
// tells the main page, and the overlay closes itself once the main page falls silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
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
#include "maj/etat.hpp"
#include "pdf/etat.hpp"
#include "support/environnement.hpp"
#include "support/journal.hpp"
#include "support/lancement.hpp"
#include "vitre/etat.hpp"

using namespace zizuze;
using namespace std::chrono_literals;

namespace {

using Journal = test::Journal;

const char* PRINCIPALE = R"(<!doctype html><html><head><title>ZIZUZE</title></head><body><script>
function envoyer(t){fetch('/journal',{method:'POST',body:t});}
window.addEventListener('zizuze:vitre',function(e){envoyer('evenement '+e.detail);});
function appeler(nom,args,etiquette){return window.__ZIZUZE__.invoke(nom,args).then(
  function(r){envoyer(etiquette+' '+JSON.stringify(r));},function(e){envoyer(etiquette+' erreur '+e);});}
var vivant=null;
function garder(ms){clearInterval(vivant);vivant=ms?setInterval(function(){window.__ZIZUZE__.invoke('vitre_vivant',{});},ms):null;}
function ouvrir(cible,etiquette){return appeler('vitre_ouvrir',{cible:cible,textes:{texte:'Léa dessine',effacer:'Effacer',arreter:'Arrêter'}},etiquette);}
function trait(epingle){return appeler('vitre_dessiner',{message:{type:'trait',id:'t:1',outil:'crayon',couleur:'#FF0000',epingle:epingle,
  points:[[0.05,0.5],[0.95,0.5]]}},'trait');}
(function pret(){if(!window.__ZIZUZE__){setTimeout(pret,100);return;}envoyer('pret');})();
</script></body></html>)";

using test::attendre;

} // namespace

TEST(VitreGtk, OuvertureTraitBandeauEtVeille)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    Journal journal;
    test::SiteLocal site({{"/", PRINCIPALE}}, [&](const std::string&, const std::string& c) { journal.ajouter(c); });
    env.definir("BRENZA_URL", site.origine());

    cadre::Constructeur c(cadre::creer_moteur_gtk());
    c.gerer<appli::PdfOuverts>()
        .gerer<hors_ligne::HorsLigne>()
        .gerer<maj::Maj>()
        .gerer<documents::DocumentsAPart>()
        .gerer<fichiers::TravailEnCours>()
        .gerer<pdf::FichiersPdf>()
        .gerer<vitre::EtatVitre>();
    c.gestionnaire_ipc(appli::aiguilleur_commandes);
    auto contexte = configuration::contexte_pour_origine({}, site.origine());
    ASSERT_TRUE(contexte) << contexte.error();
    auto construite = c.construire(std::move(*contexte));
    ASSERT_TRUE(construite) << construite.error();
    auto a = *construite;

    struct Resultats {
        bool pret = false, ouverte = false, deux_fenetres = false, bandeau_visible = false, dessine = false;
        bool refus = false, arret = false, partie_apres_arret = false, fenetre_refusee = false;
        bool gardee = false, fermee_par_veille = false;
        cadre::EtatFenetre vitre, bandeau;
        double largeur = 0, hauteur = 0;
    } r;
    std::thread controle([&] {
        cadre::OptionsFenetre o;
        o.label = "main";
        o.url = site.origine() + "/";
        o.titre = "ZIZUZE";
        o.taille = cadre::Taille{400, 300};
        if (!a.creer_fenetre(std::move(o)))
            return a.quitter(1);
        auto evaluer = [&](const std::string& script) {
            if (auto f = a.fenetre("main"))
                (void)f->evaluer(script);
        };
        r.pret = attendre([&] { return journal.commence("pret"); }, 60s);
        auto ecrans = a.ecrans();
        if (!ecrans || ecrans->empty())
            return a.quitter(1);
        r.largeur = (*ecrans)[0].taille.largeur;
        r.hauteur = (*ecrans)[0].taille.hauteur;
        const std::string cible = "{surface:'natif',x:0,y:0,largeur:" + std::to_string(int(r.largeur)) +
                                  ",hauteur:" + std::to_string(int(r.hauteur)) + "}";

        // Opened, and a pinned stroke sent at once, before the glass page can have loaded.
        evaluer("garder(1000);ouvrir(" + cible + ",'ouvrir').then(function(){return trait(true);});");
        r.ouverte = attendre([&] { return journal.commence("ouvrir true"); }, 30s);
        r.deux_fenetres = attendre([&] { return a.fenetre("vitre") && a.fenetre("vitre-bandeau"); }, 30s);
        r.bandeau_visible = attendre([&] {
            auto b = a.fenetre("vitre-bandeau");
            auto v = b ? b->est_visible() : std::expected<bool, std::string>(false);
            return v && *v;
        }, 30s);
        if (auto v = a.fenetre("vitre"))
            if (auto e = v->etat())
                r.vitre = *e;
        if (auto b = a.fenetre("vitre-bandeau"))
            if (auto e = b->etat())
                r.bandeau = *e;
        // The glass page has no bridge: it reports the stroke's pixel to the site directly.
        const std::string lire_pixel =
            "setTimeout(function(){var t=document.getElementById('toile');var p=t.getContext('2d').getImageData("
            "Math.floor(t.width/2),Math.floor(t.height/2),1,1).data;fetch('" +
            site.origine() + "/journal',{method:'POST',mode:'no-cors',body:'pixel '+Array.from(p).join(',')});},400);";
        r.dessine = attendre([&] {
            if (auto v = a.fenetre("vitre"))
                (void)v->evaluer(lire_pixel);
            return attendre([&] { return journal.commence("pixel 255,0,0,255"); }, 2s);
        }, 20s);

        evaluer("appeler('vitre_bandeau_action',{action:'arret'},'action');"
                "appeler('vitre_dessiner',{message:{type:'trait',id:'x',outil:'crayon',couleur:'#12345G',points:[[0,0]]}},'mauvais');");
        r.refus = attendre([&] {
            // The access table keeps the banner's command from the main page.
            return journal.commence("action erreur ") &&
                   journal.commence("mauvais erreur message refusé");
        }, 30s);

        // The banner's stop button.
        if (auto b = a.fenetre("vitre-bandeau"))
            (void)b->evaluer("document.getElementById('arreter').click();");
        r.arret = attendre([&] { return journal.commence("evenement arret"); }, 30s);
        r.partie_apres_arret = attendre([&] { return !a.fenetre("vitre") && !a.fenetre("vitre-bandeau"); }, 30s);

        // A shared window is not followed: nothing opens.
        evaluer("ouvrir({surface:'window',largeur:800,hauteur:600},'fenetre');");
        r.fenetre_refusee = attendre([&] { return journal.commence("fenetre false"); }, 30s) && !a.fenetre("vitre");

        // Signs of life every 3 s keep it; silence closes it a little after 4 s.
        evaluer("garder(3000);ouvrir(" + cible + ",'rouvrir');");
        attendre([&] { return journal.commence("rouvrir true"); }, 30s);
        std::this_thread::sleep_for(7s);
        r.gardee = a.fenetre("vitre").has_value();
        evaluer("garder(0);");
        r.fermee_par_veille = attendre([&] { return !a.fenetre("vitre") && !a.fenetre("vitre-bandeau"); }, 15s);
        a.quitter(0);
    });
    const int code = a.executer(demarrage::traiter_evenement_execution);
    controle.join();

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(r.pret) << journal.tout();
    EXPECT_TRUE(r.ouverte) << journal.tout();
    EXPECT_TRUE(r.deux_fenetres);
    EXPECT_TRUE(r.bandeau_visible);
    EXPECT_EQ(r.vitre.position, (cadre::Position{0, 0}));
    EXPECT_EQ(r.vitre.taille, (cadre::Taille{r.largeur, r.hauteur}));
    const double l = std::min(560.0, r.largeur);
    EXPECT_EQ(r.bandeau.taille, (cadre::Taille{l, 52}));
    EXPECT_EQ(r.bandeau.position, (cadre::Position{double(int(r.largeur - l) / 2), 10}));
    EXPECT_TRUE(r.dessine) << journal.tout();
    EXPECT_TRUE(r.refus) << journal.tout();
    EXPECT_TRUE(r.arret) << journal.tout();
    EXPECT_TRUE(r.partie_apres_arret);
    EXPECT_TRUE(r.fenetre_refusee) << journal.tout();
    EXPECT_TRUE(r.gardee);
    EXPECT_TRUE(r.fermee_par_veille);
}
