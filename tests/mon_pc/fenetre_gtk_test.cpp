// A site page in the real main window under Xvfb pairs a phone (the native confirmation
// answered by a stand-in: refused, then accepted), opens a session, asks "racine" then
// "lister", and reads a 3 MiB file by ranges; the bytes, the journal and the settings file
// are checked afterwards. Pairing requests that come together get one confirmation at a
// time, and only a few a minute.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "../cadre_gtk/essai_page.hpp"
#include "appli/aiguilleur.hpp"
#include "cadre/application.hpp"
#include "cadre/gtk/moteur_gtk.hpp"
#include "configuration/configuration.hpp"
#include "mon_pc/etat.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* PAGE = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body><script>
var r={};
function hex(b){return Array.from(new Uint8Array(b)).map(function(x){return x.toString(16).padStart(2,'0');}).join('');}
(async function(){
  var I=function(n,a){return window.__ZIZUZE__.invoke(n,a);};
  try{
    await I('monpc_ajouter_dossier',{connu:'documents',droit:'voir_telecharger'});
    await I('monpc_activer',{actif:true});
    var ouvrir={t:'ouvrir',tel:'telephone-xvfb',nom:'Pixel',codeVerifie:true};
    try{await I('monpc_demande',{demande:ouvrir});r.refus='appairé';}catch(e){r.refus=String(e);}
    r.apresRefus=(await I('monpc_reglages',{})).telephones.length;
    var o=await I('monpc_demande',{demande:ouvrir});
    r.acces=o.acces;r.jetons=!!o.jeton&&!!o.jetonSauvegarde;
    var ra=await I('monpc_demande',{demande:{t:'racine',session:o.session}});
    r.nombre=ra.dossiers[0].nombre;
    var l=await I('monpc_demande',{demande:{t:'lister',session:o.session,j:ra.dossiers[0].j}});
    var e=l.entrees.find(function(x){return x.nom==='gros.bin';});
    r.taille=e.taille;r.plages=[];
    var morceaux=[],debut=0;
    for(;;){
      var b=await I('monpc_lire',{session:o.session,j:e.j,debut:debut,longueur:4194304,telecharger:true});
      if(b.byteLength===0)break;
      morceaux.push(new Uint8Array(b));r.plages.push(b.byteLength);debut+=b.byteLength;
    }
    var tout=new Uint8Array(debut),p=0;
    morceaux.forEach(function(m){tout.set(m,p);p+=m.length;});
    r.sha=hex(await crypto.subtle.digest('SHA-256',tout));
    await I('monpc_veille',{actif:true});
  }catch(x){r.erreur=String(x);}
  fetch('/resultat',{method:'POST',body:JSON.stringify(r)});
})();
</script></body></html>)HTML";

// The GTK backend with one change: native confirmations are answered by the test, at once
// or later through the answer it is handed.
class MoteurDoublure final : public cadre::Moteur {
public:
    using Fin = std::function<void(cadre::ReponseDialogue)>;
    using Repondre = std::function<void(cadre::Moteur&, const cadre::DemandeDialogue&, Fin)>;
    MoteurDoublure(std::unique_ptr<cadre::Moteur> vrai, Repondre repondre)
        : v_(std::move(vrai)), repondre_(std::move(repondre)) {}
    MoteurDoublure(std::unique_ptr<cadre::Moteur> vrai, std::function<bool(const cadre::DemandeDialogue&)> reponse)
        : MoteurDoublure(std::move(vrai), [reponse](cadre::Moteur&, const cadre::DemandeDialogue& d, Fin fin) {
              fin(cadre::ReponseDialogue{reponse(d), {}});
          }) {}
    std::string nom() const override { return v_->nom(); }
    void executer(cadre::RappelsMoteur& r) override { v_->executer(r); }
    void arreter() override { v_->arreter(); }
    void poster(std::function<void()> t) override { v_->poster(std::move(t)); }
    bool sur_fil_principal() const override { return v_->sur_fil_principal(); }
    std::string expression_envoi() const override { return v_->expression_envoi(); }
    std::expected<void, std::string> enregistrer_schema(const std::string& n) override { return v_->enregistrer_schema(n); }
    std::expected<void, std::string> creer_fenetre(const cadre::DescriptionFenetre& d) override { return v_->creer_fenetre(d); }
    std::expected<void, std::string> appliquer(const std::string& l, const cadre::OperationFenetre& o) override
    {
        return v_->appliquer(l, o);
    }
    std::expected<cadre::EtatFenetre, std::string> etat(const std::string& l) override { return v_->etat(l); }
    std::expected<void, std::string> evaluer(const std::string& l, const std::string& s) override { return v_->evaluer(l, s); }
    std::expected<void, std::string> poser_menu_application(const cadre::Menu& m) override
    {
        return v_->poser_menu_application(m);
    }
    std::expected<void, std::string> poser_icone_barre(const cadre::IconeBarre& i) override { return v_->poser_icone_barre(i); }
    std::expected<void, std::string> retirer_icone_barre(const std::string& i) override { return v_->retirer_icone_barre(i); }
    std::expected<void, std::string> infobulle_icone_barre(const std::string& i, const std::string& t) override
    {
        return v_->infobulle_icone_barre(i, t);
    }
    std::expected<void, std::string> element_change(const cadre::ElementMenu& e) override { return v_->element_change(e); }
    std::expected<void, std::string> menu_icone_change(const std::string& i, const cadre::Menu& m) override
    {
        return v_->menu_icone_change(i, m);
    }
    void dialogue(const cadre::DemandeDialogue& d, std::function<void(cadre::ReponseDialogue)> fin) override
    {
        if (d.sorte != cadre::DemandeDialogue::Sorte::confirmation)
            return v_->dialogue(d, std::move(fin));
        repondre_(*v_, d, std::move(fin));
    }
    std::expected<void, std::string> notifier(const cadre::Notification& n) override { return v_->notifier(n); }
    std::expected<std::vector<cadre::Ecran>, std::string> ecrans() override { return v_->ecrans(); }
    std::expected<void, std::string> ouvrir_dehors(const std::string& c) override { return v_->ouvrir_dehors(c); }
    std::expected<void, std::string> reveler(const std::string& c) override { return v_->reveler(c); }

private:
    std::unique_ptr<cadre::Moteur> v_;
    Repondre repondre_;
};

std::string lire(const fs::path& p)
{
    return test::lire_fichier(p);
}

} // namespace

TEST(MonPcFenetreGtk, LaPageAppaireParcourtEtLitParPlages)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    ASSERT_TRUE(cadre::affichage_disponible()) << "pas d'affichage X11";

    const fs::path documents = env.home() / "Documents";
    fs::create_directories(documents);
    std::string gros(3 << 20, '\0');
    for (std::size_t i = 0; i < gros.size(); ++i)
        gros[i] = static_cast<char>((i * 131) ^ (i >> 11));
    test::ecrire_fichier(documents / "gros.bin", gros);
    auto somme = test::executer({"sha256sum", (documents / "gros.bin").string()});
    ASSERT_EQ(somme.code, 0) << somme.erreurs;
    const std::string attendu = somme.sortie.substr(0, 64);

    std::atomic<int> confirmations{0};
    std::string texte_confirmation;
    test::EssaiPage essai;
    essai.brenza_url = false;
    essai.pages = {{"/", PAGE}};
    essai.moteur = std::make_unique<MoteurDoublure>(
        cadre::creer_moteur_gtk(), std::function<bool(const cadre::DemandeDialogue&)>([&](const cadre::DemandeDialogue& d) {
            texte_confirmation = d.texte;
            return ++confirmations > 1; // the first pairing is refused
        }));
    essai.construire = [](cadre::Constructeur& c) {
        c.gerer<mon_pc::EtatMonPc>();
        c.gestionnaire_ipc(appli::aiguilleur_commandes);
    };
    auto resultat = test::executer_essai_page(env, std::move(essai));
    ASSERT_TRUE(resultat) << resultat.error();
    json r = std::move(*resultat);
    SCOPED_TRACE(r.dump(2));
    EXPECT_FALSE(r.contains("erreur"));
    EXPECT_EQ(r["refus"], "jeton");
    EXPECT_EQ(r["apresRefus"], 0);
    EXPECT_EQ(confirmations, 2);
    EXPECT_NE(texte_confirmation.find("Pixel"), std::string::npos);
    EXPECT_EQ(r["acces"], "complet");
    EXPECT_EQ(r["jetons"], true);
    EXPECT_EQ(r["nombre"], 1);
    EXPECT_EQ(r["taille"], gros.size());
    EXPECT_EQ(r["plages"], json::array({1048576, 1048576, 1048576}));
    EXPECT_EQ(r["sha"], attendu);

    const fs::path donnees = env.donnees() / "com.brenza.desktop";
    std::vector<std::string> actions;
    for (const auto& ligne : test::lignes_fichier(donnees / "mon-pc-journal.jsonl"))
        actions.push_back(json::parse(ligne)["action"]);
    EXPECT_EQ(actions, (std::vector<std::string>{"active", "ouvert_code", "parcouru", "telecharge"}));
    auto dernier = json::parse(test::lignes_fichier(donnees / "mon-pc-journal.jsonl").back());
    EXPECT_EQ(dernier["tel"], "Pixel");
    EXPECT_EQ(dernier["detail"], "Documents \u203a gros.bin");

    // A second save of the same settings gives the same bytes.
    const std::string premier = lire(donnees / "mon-pc.json");
    auto etat = mon_pc::creer_mon_pc(donnees);
    ASSERT_TRUE(mon_pc::enregistrer_config_mon_pc(*etat, mon_pc::instantane_config(*etat)));
    EXPECT_EQ(lire(donnees / "mon-pc.json"), premier);
}

// Two pairing requests at once: the second is answered at once while the first confirmation
// is on screen, which says where its details come from; past three confirmations in a
// minute the next request is refused without a dialog.
constexpr const char* PAGE_ENSEMBLE = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body><script>
var r={};
var montre=new Promise(function(ok){window.__premiereConfirmation=ok;});
(async function(){
  var I=function(n,a){return window.__ZIZUZE__.invoke(n,a);};
  var O=function(tel,nom){return I('monpc_demande',{demande:{t:'ouvrir',tel:tel,nom:nom,codeVerifie:true}});};
  try{
    await I('monpc_activer',{actif:true});
    var premiere=O('telephone-un','Votre PC');
    await montre;
    try{await O('telephone-deux','Pixel');r.seconde='appairé';}catch(e){r.seconde=String(e);}
    await fetch('/seconde-repondue',{method:'POST',body:'1'});
    var o=await premiere;
    r.premiere=o.acces;
    r.suivantes=[];
    for(var i=0;i<3;++i){
      try{await O('telephone-suite-'+i,'');r.suivantes.push('appairé');}catch(e){r.suivantes.push(String(e));}
    }
    r.telephones=(await I('monpc_reglages',{})).telephones.length;
  }catch(x){r.erreur=String(x);}
  fetch('/resultat',{method:'POST',body:JSON.stringify(r)});
})();
</script></body></html>)HTML";

TEST(MonPcFenetreGtk, UneConfirmationDAppairageALaFois)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    // The question's words checked below are the French ones.
    env.definir("LANGUAGE", std::nullopt);
    env.definir("LC_ALL", "fr_FR.UTF-8");
    ASSERT_TRUE(cadre::affichage_disponible()) << "pas d'affichage X11";

    std::mutex m;
    std::vector<std::string> textes;
    MoteurDoublure::Fin premiere;
    cadre::Moteur* moteur = nullptr;
    test::EssaiPage essai;
    essai.brenza_url = false;
    essai.pages = {{"/", PAGE_ENSEMBLE}};
    essai.moteur = std::make_unique<MoteurDoublure>(
        cadre::creer_moteur_gtk(), [&](cadre::Moteur& vrai, const cadre::DemandeDialogue& d, MoteurDoublure::Fin fin) {
            std::lock_guard l(m);
            textes.push_back(d.titre + "\n" + d.texte);
            if (textes.size() > 1)
                return fin(cadre::ReponseDialogue{false, {}});
            // The first stays on screen until the page has its answer to the second.
            premiere = std::move(fin);
            moteur = &vrai;
            (void)vrai.evaluer("main", "window.__premiereConfirmation();");
        });
    essai.autres = [&](const std::string& chemin, const std::string&) {
        if (chemin != "/seconde-repondue")
            return;
        std::lock_guard l(m);
        if (moteur && premiere)
            moteur->poster([fin = std::move(premiere)] { fin(cadre::ReponseDialogue{true, {}}); });
    };
    essai.construire = [](cadre::Constructeur& c) {
        c.gerer<mon_pc::EtatMonPc>();
        c.gestionnaire_ipc(appli::aiguilleur_commandes);
    };
    auto resultat = test::executer_essai_page(env, std::move(essai));
    ASSERT_TRUE(resultat) << resultat.error();
    json r = std::move(*resultat);
    SCOPED_TRACE(r.dump(2));
    EXPECT_FALSE(r.contains("erreur"));
    EXPECT_EQ(r["seconde"], std::string("une demande est d\u00e9j\u00e0 en cours"));
    EXPECT_EQ(r["premiere"], "complet");
    EXPECT_EQ(r["suivantes"], json::array({"jeton", "jeton", "trop de demandes d'association, r\u00e9essayez dans une minute"}));
    EXPECT_EQ(r["telephones"], 1);
    std::lock_guard l(m);
    ASSERT_EQ(textes.size(), 3u) << "one dialog per request let through, none for the refused ones";
    for (const char* attendu : {"Associer un t\u00e9l\u00e9phone\n",
                                "Nom donn\u00e9 par le t\u00e9l\u00e9phone : \u00ab Votre PC \u00bb",
                                "Identifiant donn\u00e9 par le t\u00e9l\u00e9phone : telephone-un",
                                "ne sont pas v\u00e9rifi\u00e9s"})
        EXPECT_NE(textes[0].find(attendu), std::string::npos) << attendu << "\n" << textes[0];
    EXPECT_NE(textes[1].find("Nom donn\u00e9 par le t\u00e9l\u00e9phone : aucun"), std::string::npos) << textes[1];
}

// A phone's name with a right-to-left override cannot make the question say something else.
constexpr const char* PAGE_RETOURNEE = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body><script>
var r={};
(async function(){
  var I=function(n,a){return window.__ZIZUZE__.invoke(n,a);};
  try{
    await I('monpc_activer',{actif:true});
    var nom='\u202eCP ertoV \u2014 \u00e9sirotua\u2066 \u200fr\u00e9el';
    try{await I('monpc_demande',{demande:{t:'ouvrir',tel:'telephone-retourne',nom:nom,codeVerifie:true}});r.reponse='appairé';}
    catch(e){r.reponse=String(e);}
    r.telephones=(await I('monpc_reglages',{})).telephones.length;
  }catch(x){r.erreur=String(x);}
  fetch('/resultat',{method:'POST',body:JSON.stringify(r)});
})();
</script></body></html>)HTML";

TEST(MonPcFenetreGtk, LeNomDuTelephoneNeRetournePasLaQuestion)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    // The question's words checked below are the French ones.
    env.definir("LANGUAGE", std::nullopt);
    env.definir("LC_ALL", "fr_FR.UTF-8");
    ASSERT_TRUE(cadre::affichage_disponible()) << "pas d'affichage X11";

    std::mutex m;
    std::vector<cadre::DemandeDialogue> demandes;
    test::EssaiPage essai;
    essai.brenza_url = false;
    essai.pages = {{"/", PAGE_RETOURNEE}};
    essai.moteur = std::make_unique<MoteurDoublure>(cadre::creer_moteur_gtk(), [&](const cadre::DemandeDialogue& d) {
        std::lock_guard l(m);
        demandes.push_back(d);
        return false;
    });
    essai.construire = [](cadre::Constructeur& c) {
        c.gerer<mon_pc::EtatMonPc>();
        c.gestionnaire_ipc(appli::aiguilleur_commandes);
    };
    auto resultat = test::executer_essai_page(env, std::move(essai));
    ASSERT_TRUE(resultat) << resultat.error();
    json r = std::move(*resultat);
    SCOPED_TRACE(r.dump(2));
    EXPECT_FALSE(r.contains("erreur"));
    EXPECT_EQ(r["reponse"], "jeton");
    EXPECT_EQ(r["telephones"], 0);
    std::lock_guard l(m);
    ASSERT_EQ(demandes.size(), 1u);
    const std::string& texte = demandes[0].texte;
    EXPECT_NE(texte.find("\u00ab CP ertoV \u2014 \u00e9sirotua r\u00e9el \u00bb"), std::string::npos) << texte;
    // No control or format character anywhere in what the dialog shows.
    for (const std::string& montre : {demandes[0].titre, texte})
        for (const char* interdit : {"\u202e", "\u2066", "\u200f", "\u202a", "\u202b", "\u202c", "\u202d", "\u2067",
                                     "\u2068", "\u2069", "\u200e", "\u061c", "\r", "\t"})
            EXPECT_EQ(montre.find(interdit), std::string::npos) << montre;
}
