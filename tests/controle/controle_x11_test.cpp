// Remote control on a real X server with a window manager: the local yes, the frame and the
// banner, the pilot's typing as another program receives it (US and French layouts), the
// guard of our own windows, the page's silence, the local take-back from a second input
// master, and the screen list with its thumbnails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"
#include "appli/aiguilleur.hpp"
#include "capture_native/etat.hpp"
#include "controle/ecrans.hpp"
#include "controle/etat.hpp"
#include "controle/fenetres.hpp"
#include "coquille/fils/boucle_crochets.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"
#include "gestionnaire_fenetres.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
using json = nlohmann::json;
namespace fs = std::filesystem;

using essai_controle::wm_pret;

namespace {

// The recorder stands right of the middle of the screen, away from the banner.
constexpr int ENR_X = 1000, ENR_Y = 400, ENR_L = 600, ENR_H = 400;

const json CIBLE{{"surface", "monitor"}, {"etiquette", "écran"}, {"largeur", 1920}, {"hauteur", 1080}};
const json TEXTES{{"texte", "Marie prend la main"}, {"arreter", "Stop"}, {"reprendre", "Bougez la souris"}};

std::vector<std::string> modificateurs_retires(std::vector<std::string> l)
{
    std::erase_if(l, [](const std::string& s) {
        return s == "Shift_L" || s == "Shift_R" || s == "ISO_Level3_Shift" || s == "Control_L";
    });
    return l;
}

} // namespace

class ControleX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dossier = std::make_unique<test::DossierTemporaire>();
        wm = std::make_unique<test::Lancement>(
            std::vector<std::string>{"/usr/bin/env", "HOME=" + dossier->chemin().string(), "openbox", "--sm-disable"},
            dossier->chemin() / "openbox.log");
        ASSERT_TRUE(test::attendre(wm_pret, 20s)) << wm->journal();
        enregistrement = dossier->chemin() / "enregistreur.txt";
        enregistreur = std::make_unique<test::Lancement>(
            std::vector<std::string>{ENREGISTREUR, enregistrement.string(), std::to_string(ENR_X),
                                     std::to_string(ENR_Y), std::to_string(ENR_L), std::to_string(ENR_H)},
            dossier->chemin() / "enregistreur.log");
        ASSERT_TRUE(test::attendre([] { return !test::lignes_fichier(enregistrement).empty(); }, 20s,
                                   "la fenêtre de l'enregistreur montrée"))
            << enregistreur->journal() << "\n--- openbox ---\n" << wm->journal();
    }
    static void TearDownTestSuite()
    {
        enregistreur.reset();
        wm.reset();
        dossier.reset();
    }

    void SetUp() override
    {
        test::ReglagesEssai r;
        r.constructeur = [](cadre::Constructeur& c) {
            c.gerer<capture_native::EtatCaptureNative>().gerer<controle::EtatControle>();
        };
        essai = std::make_unique<test::AppliEssai>(r);
        // The session's language: French unless a test says otherwise.
        essai->env().definir("LANG", "fr_FR.UTF-8");
        for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            essai->env().definir(v, std::nullopt);
        auto d = essai->env().donnees() / "zizuze";
        fs::create_directories(d);
        test::ecrire_fichier(d / "diagnostic", "");
        journal = d / "controle-diag.log";
        essai->fenetre("main");
        affichage = XOpenDisplay(nullptr);
        ASSERT_NE(affichage, nullptr);
    }
    void TearDown() override
    {
        appeler("controle_arreter", json::object());
        essai->finir();
        essai.reset();
        XCloseDisplay(affichage);
    }

    // The control windows show one of our own pages; the main window shows the site.
    cadre::ReponseIpc appeler(const std::string& commande, json corps, const std::string& fenetre = "main")
    {
        auto origine = fenetre == "main" ? test::AppliEssai::site() : test::AppliEssai::propre();
        return essai->appeler(fenetre, commande, std::move(corps), origine);
    }
    void accepter_dialogues()
    {
        essai->moteur().repondre_dialogues([](const cadre::DemandeDialogue&) { return cadre::ReponseDialogue{true, {}}; });
    }
    void armer(json options = json::object())
    {
        accepter_dialogues();
        options["cible"] = CIBLE;
        options["textes"] = TEXTES;
        auto avant = diag().size();
        auto r = appeler("controle_demarrer", options);
        ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
        ASSERT_EQ(r.valeur, true);
        // Never a session without the local take-back.
        auto apres = diag().substr(avant);
        EXPECT_NE(apres.find("reprise locale prête : crochets souris et clavier posés"), std::string::npos) << apres;
        EXPECT_EQ(apres.find("boucle des crochets indisponible"), std::string::npos) << apres;
    }
    // A move of a second input master (the local user's own mouse) ends the session.
    void reprendre_par_un_autre_maitre()
    {
        ASSERT_EQ(std::system("xinput create-master zizuze-local"), 0);
        int n = 0, maitre = 0;
        XIDeviceInfo* info = XIQueryDevice(affichage, XIAllMasterDevices, &n);
        for (int i = 0; i < n; ++i)
            if (std::string(info[i].name) == "zizuze-local pointer")
                maitre = info[i].deviceid;
        XIFreeDeviceInfo(info);
        ASSERT_NE(maitre, 0);
        // XTest input of a client whose pointer is the second master comes through that master.
        ASSERT_EQ(XISetClientPointer(affichage, None, maitre), Success);
        XTestFakeMotionEvent(affichage, -1, 300, 300, CurrentTime);
        XSync(affichage, False);
        EXPECT_TRUE(test::attendre(
            [&] { return diag().find("contrôle ARRÊTÉ : reprise locale (crochet)") != std::string::npos; }, 5s))
            << diag();
        EXPECT_NE(diag().find("REPRISE par un geste local (événement 5)"), std::string::npos);
        // The end is journalled before the windows go: they close right after.
        EXPECT_TRUE(test::attendre([&] { return !fenetres_controle(); }, 5s, "fermeture du cadre et du bandeau"));
        auto main = essai->moteur().fenetre("main");
        EXPECT_NE(std::find(main->scripts.begin(), main->scripts.end(),
                            "window.controleRepriseLocale&&window.controleRepriseLocale()"),
                  main->scripts.end());
        EXPECT_EQ(std::system("xinput remove-master 'zizuze-local pointer'"), 0);
    }
    void entree(const json& e)
    {
        auto r = appeler("controle_entree", json{{"entree", e}});
        ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << e.dump() << r.erreur;
    }
    std::string diag() const { return fs::exists(journal) ? test::lire_fichier(journal) : std::string(); }
    static std::size_t lignes_enregistrees() { return test::lignes_fichier(enregistrement).size(); }
    // The keysyms the recorder saw pressed since line `depuis`.
    static std::vector<std::string> touches(std::size_t depuis, const std::string& sorte = "touche")
    {
        std::vector<std::string> r;
        auto l = test::lignes_fichier(enregistrement);
        for (std::size_t i = depuis; i < l.size(); ++i)
            if (l[i].starts_with(sorte + " "))
                r.push_back(l[i].substr(sorte.size() + 1));
        return r;
    }
    static std::size_t occurrences(const std::string& texte, const std::string& motif)
    {
        std::size_t n = 0;
        for (auto p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1))
            ++n;
        return n;
    }
    bool fenetres_controle() const
    {
        return essai->moteur().fenetre(controle::LABEL_CADRE) || essai->moteur().fenetre(controle::LABEL_BANDEAU);
    }

    static inline const std::string ENREGISTREUR = CHEMIN_ENREGISTREUR;
    static inline std::unique_ptr<test::DossierTemporaire> dossier;
    static inline std::unique_ptr<test::Lancement> wm, enregistreur;
    static inline fs::path enregistrement;
    std::unique_ptr<test::AppliEssai> essai;
    fs::path journal;
    Display* affichage = nullptr;
};

// First of the file: it holds back the hooks' thread before any session of this process started it.
TEST_F(ControleX11, SansReprisePossibleLaSessionEstRefusee)
{
    ASSERT_EQ(coquille::boucle_crochets_publiee(), nullptr) << "must run before any session of this process";
    std::promise<void> lacher;
    auto lache = lacher.get_future().share();
    coquille::lancer_fil_boucle_crochets([lache]() -> std::shared_ptr<coquille::BoucleCrochets> {
        lache.wait(); // a thread the load keeps from its display, then fails to open it
        return nullptr;
    });
    accepter_dialogues();
    auto r = appeler("controle_demarrer", json{{"cible", CIBLE}, {"textes", TEXTES}});
    lacher.set_value();
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::erreur);
    EXPECT_EQ(r.erreur, "accessibilite");
    EXPECT_NE(diag().find("contrôle REFUSÉ : reprise locale impossible (boucle des crochets pas prête à temps)"),
              std::string::npos)
        << diag();
    EXPECT_EQ(diag().find("contrôle armé"), std::string::npos) << diag();
    EXPECT_FALSE(fenetres_controle());
    EXPECT_EQ(appeler("controle_vivant", json::object()).valeur, false);
    // The pilot's input goes nowhere without a session.
    std::size_t depuis = lignes_enregistrees();
    entree(json{{"type", "touche_car"}, {"car", "z"}, {"etat", "bas"}});
    entree(json{{"type", "touche_car"}, {"car", "z"}, {"etat", "haut"}});
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(touches(depuis).empty());

    // The held thread gave up: the next session starts it again, and is taken back.
    armer();
    reprendre_par_un_autre_maitre();
}

// The question follows the session's language, as the tray menu does, and nothing of the
// page's words can reorder it or run two of its words together.
TEST_F(ControleX11, LaQuestionDansLaLangueDeLaSession)
{
    essai->env().definir("LANG", "en_US.UTF-8");
    auto r = appeler("controle_demarrer",
                     json{{"cible", CIBLE}, {"textes", {{"texte", "Marie\u2028\u202etakes\u2066\r\nover"}}}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::erreur);
    EXPECT_EQ(r.erreur, "accessibilite");
    auto dialogues = essai->moteur().dialogues();
    ASSERT_EQ(dialogues.size(), 1u);
    const auto& d = dialogues[0];
    EXPECT_EQ(d.titre, "Remote control");
    EXPECT_EQ(d.bouton_ok, "Accept");
    EXPECT_EQ(d.bouton_annuler, "Decline");
    EXPECT_TRUE(d.defaut_annuler);
    EXPECT_EQ(d.texte, "The page https://127.0.0.1:8443 asks to take control of this computer (mouse and keyboard).\n"
                       "Message from the call: \u201cMarie takes over\u201d\n"
                       "Only accept if you know who is calling you. You can take back control at any time by moving "
                       "the mouse or typing on the keyboard.");

    // French under a French locale, and the other languages of the menu.
    struct Cas {
        const char* lang;
        const char* titre;
        const char* refuser;
    };
    for (const auto& c : {Cas{"fr_FR.UTF-8", "Prise en main à distance", "Refuser"},
                          Cas{"de_DE.UTF-8", "Fernsteuerung", "Ablehnen"}, Cas{"es_ES.UTF-8", "Control remoto", "Rechazar"},
                          Cas{"it_IT.UTF-8", "Controllo remoto", "Rifiuta"}, Cas{"pt_BR.UTF-8", "Remote control", "Decline"}}) {
        essai->env().definir("LANG", c.lang);
        EXPECT_EQ(appeler("controle_demarrer", json{{"cible", CIBLE}, {"textes", TEXTES}}).erreur, "accessibilite");
        auto derniere = essai->moteur().dialogues().back();
        EXPECT_EQ(derniere.titre, c.titre) << c.lang;
        EXPECT_EQ(derniere.bouton_annuler, c.refuser) << c.lang;
        EXPECT_NE(derniere.texte.find("Marie prend la main"), std::string::npos) << c.lang;
    }
}

TEST_F(ControleX11, LeOuiLocalArmeLaSessionEtLeNonLaRefuse)
{
    // The headless dialogs say no unless told otherwise: "Refuser" is the default.
    auto r = appeler("controle_demarrer", json{{"cible", CIBLE}, {"textes", TEXTES}, {"repriseGeste", false}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::erreur);
    EXPECT_EQ(r.erreur, "accessibilite");
    auto dialogues = essai->moteur().dialogues();
    ASSERT_EQ(dialogues.size(), 1u);
    EXPECT_TRUE(dialogues[0].defaut_annuler);
    EXPECT_EQ(dialogues[0].bouton_annuler, "Refuser");
    EXPECT_NE(dialogues[0].texte.find("https://127.0.0.1:8443"), std::string::npos) << dialogues[0].texte;
    EXPECT_NE(dialogues[0].texte.find("Marie prend la main"), std::string::npos);
    EXPECT_NE(diag().find("contrôle REFUSÉ par l'utilisateur de ce PC (« Refuser »)"), std::string::npos);
    EXPECT_FALSE(fenetres_controle());
    EXPECT_EQ(appeler("controle_zone", json::object()).valeur, nullptr);
    EXPECT_EQ(appeler("controle_vivant", json::object()).valeur, false);

    // Past the access check, the commands still look at the calling window themselves.
    auto direct = [&](const char* commande, const char* fenetre, json corps) {
        std::promise<cadre::ReponseIpc> p;
        auto f = p.get_future();
        cadre::Appel appel{essai->appli(), {}, cadre::Repondeur([&](cadre::ReponseIpc r) { p.set_value(r); }), {}};
        appel.requete.commande = commande;
        appel.requete.fenetre = fenetre;
        appel.requete.corps = std::move(corps);
        EXPECT_TRUE(appli::aiguilleur_commandes(std::move(appel)));
        return f.get().erreur;
    };
    EXPECT_EQ(direct("controle_demarrer", "note-1", json{{"cible", CIBLE}, {"textes", TEXTES}}),
              "réservé à la fenêtre principale");
    EXPECT_EQ(direct("controle_entree", "controle-cadre", json{{"entree", {{"type", "sas"}}}}),
              "réservé à la fenêtre principale");
    EXPECT_EQ(direct("controle_cadre_arret", "main", json::object()), "réservé au cadre de contrôle");
    EXPECT_EQ(essai->moteur().dialogues().size(), 1u);

    armer();
    EXPECT_EQ(essai->moteur().dialogues().size(), 2u); // asked once more, answered yes
    for (const char* l : {controle::LABEL_CADRE, controle::LABEL_BANDEAU}) {
        auto f = essai->moteur().fenetre(l);
        ASSERT_TRUE(f) << l;
        EXPECT_TRUE(f->etat.visible) << l;
        EXPECT_TRUE(f->toujours_devant) << l;
        EXPECT_EQ(f->description.options.url, "cadre.html");
    }
    EXPECT_TRUE(essai->moteur().fenetre(controle::LABEL_CADRE)->ignore_curseur);
    EXPECT_FALSE(essai->moteur().fenetre(controle::LABEL_BANDEAU)->ignore_curseur);
    auto debut = essai->moteur().fenetre(controle::LABEL_BANDEAU)->description.options.scripts;
    EXPECT_NE(std::find(debut.begin(), debut.end(), "window.__ZIZUZE_CADRE_BANDEAU__ = true;"), debut.end());
    essai->moteur().page_chargee(controle::LABEL_BANDEAU, cadre::Chargement::termine, "");
    ASSERT_TRUE(test::attendre([&] { return !essai->moteur().fenetre(controle::LABEL_BANDEAU)->scripts.empty(); }, 5s));
    EXPECT_EQ(essai->moteur().fenetre(controle::LABEL_BANDEAU)->scripts.back(),
              R"(window.cadreTextes&&window.cadreTextes({"arreter":"Stop","reprendre":"Bougez la souris","texte":"Marie prend la main"}))");
    EXPECT_EQ(appeler("controle_zone", json::object()).valeur,
              (json{{"x", 0}, {"y", 0}, {"largeur", 1920}, {"hauteur", 1080}}));
    EXPECT_NE(diag().find("contrôle ARMÉ sur Rect { x: 0, y: 0, l: 1920, h: 1080 } (cadre orange posé)"),
              std::string::npos);

    // A second arm keeps the session and asks nothing.
    EXPECT_EQ(appeler("controle_demarrer", json{{"cible", nullptr}, {"textes", nullptr}}).valeur, true);
    EXPECT_EQ(essai->moteur().dialogues().size(), 2u);
    EXPECT_NE(diag().find("contrôle déjà armé : garde Complete"), std::string::npos);

    // The banner's stop button.
    EXPECT_EQ(appeler("controle_cadre_arret", json::object(), controle::LABEL_BANDEAU).valeur, nullptr);
    EXPECT_FALSE(fenetres_controle());
    EXPECT_NE(diag().find("contrôle ARRÊTÉ : bouton du cadre"), std::string::npos);
    EXPECT_EQ(appeler("controle_zone", json::object()).valeur, nullptr);
}

TEST_F(ControleX11, LeTexteArriveAvecLesBonnesTouchesSurDeuxDispositions)
{
    const std::vector<std::string> attendu{"Eacute", "t", "eacute", "Tab", "agrave", "space",
                                           "P",      "a", "r",      "i",   "s",      "Return"};
    for (const char* disposition : {"us", "fr"}) {
        ASSERT_EQ(std::system((std::string("setxkbmap ") + disposition).c_str()), 0);
        armer();
        std::size_t depuis = lignes_enregistrees();
        entree(json{{"type", "texte"}, {"texte", "Été\tà Paris\n"}});
        EXPECT_TRUE(test::attendre([&] { return modificateurs_retires(touches(depuis)).size() >= attendu.size(); }, 10s));
        EXPECT_EQ(modificateurs_retires(touches(depuis)), attendu) << disposition << diag();
        // One character by its own key: the letter a is where this layout has it.
        depuis = lignes_enregistrees();
        entree(json{{"type", "touche_car"}, {"car", "a"}, {"etat", "bas"}});
        entree(json{{"type", "touche_car"}, {"car", "a"}, {"etat", "haut"}});
        entree(json{{"type", "touche"}, {"code", "f5"}, {"etat", "bas"}});
        entree(json{{"type", "touche"}, {"code", "f5"}, {"etat", "haut"}});
        EXPECT_TRUE(test::attendre([&] { return touches(depuis, "relache").size() >= 2; }, 10s));
        EXPECT_EQ(touches(depuis), (std::vector<std::string>{"a", "F5"})) << disposition;
        EXPECT_EQ(appeler("controle_arreter", json::object()).valeur, nullptr);
    }
    EXPECT_EQ(std::system("setxkbmap us"), 0);
    EXPECT_NE(diag().find("xkb : disposition du clavier lue ("), std::string::npos);
    EXPECT_EQ(occurrences(diag(), "contrôle ARRÊTÉ : demande de la page"), 2u);
}

TEST_F(ControleX11, UnClicSurLeBandeauOuSurNosFenetresEstJete)
{
    // A window of this process standing for the main window; it never takes the focus.
    Window nous = XCreateSimpleWindow(affichage, DefaultRootWindow(affichage), 100, 600, 300, 200, 0, 0, 0);
    XWMHints* h = XAllocWMHints();
    h->flags = InputHint;
    h->input = False;
    XSetWMHints(affichage, nous, h);
    XFree(h);
    XSizeHints place{};
    place.flags = USPosition | USSize;
    place.x = 100;
    place.y = 600;
    place.width = 300;
    place.height = 200;
    XSetWMNormalHints(affichage, nous, &place);
    unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(affichage, nous, XInternAtom(affichage, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XSelectInput(affichage, nous, ButtonPressMask);
    XMapWindow(affichage, nous);
    XSync(affichage, False);
    std::this_thread::sleep_for(500ms);

    armer(json{{"garde", "bandeau"}}); // asks for the banner alone: every window of ours stays guarded
    auto clic = [&](int x, int y) {
        entree(json{{"type", "souris"}, {"x", x / 1919.0}, {"y", y / 1079.0}});
        entree(json{{"type", "bouton"}, {"bouton", "gauche"}, {"etat", "bas"}});
        entree(json{{"type", "bouton"}, {"bouton", "gauche"}, {"etat", "haut"}});
    };
    std::size_t depuis = lignes_enregistrees();
    clic(960, 30);  // the banner
    clic(250, 700); // our own window
    clic(ENR_X + 50, ENR_Y + 50);
    ASSERT_TRUE(test::attendre([&] { return !touches(depuis, "clic").empty(); }, 10s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(touches(depuis, "clic"), (std::vector<std::string>{"1 1050 450"}));
    XSync(affichage, False);
    bool recu = false;
    XEvent ev;
    while (XCheckWindowEvent(affichage, nous, ButtonPressMask, &ev))
        recu = true;
    EXPECT_FALSE(recu) << "our window got the pilot's click";
    // Two drops within 3 s: one journal line.
    EXPECT_EQ(occurrences(diag(), "entrée du pilote JETÉE (souris) : elle visait une fenêtre de ZIZUZE"), 1u) << diag();
    auto main = essai->moteur().fenetre("main");
    ASSERT_TRUE(main);
    EXPECT_EQ(std::count(main->scripts.begin(), main->scripts.end(),
                         "window.controleEntreeJetee&&window.controleEntreeJetee('souris')"),
              1);
    XDestroyWindow(affichage, nous);
    XSync(affichage, False);
}

TEST_F(ControleX11, LeSilenceDeLaPageFinitLaSessionEtRelacheMaj)
{
    armer();
    std::size_t depuis = lignes_enregistrees();
    entree(json{{"type", "touche"}, {"code", "maj"}, {"etat", "bas"}});
    ASSERT_TRUE(test::attendre([&] { return !touches(depuis).empty(); }, 5s));
    EXPECT_EQ(touches(depuis).front(), "Shift_L");
    EXPECT_TRUE(test::attendre([&] { return diag().find("contrôle ARRÊTÉ : silence page > 4s") != std::string::npos; },
                               10s));
    EXPECT_TRUE(test::attendre([&] { return !fenetres_controle(); }, 5s, "fermeture du cadre et du bandeau"));
    EXPECT_TRUE(test::attendre([&] { return !touches(depuis, "relache").empty(); }, 5s));
    EXPECT_EQ(touches(depuis, "relache"), (std::vector<std::string>{"Shift_L"}));
    char etat[32];
    XQueryKeymap(affichage, etat);
    KeyCode maj = XKeysymToKeycode(affichage, XK_Shift_L);
    EXPECT_FALSE(etat[maj / 8] & (1 << (maj % 8)));
    EXPECT_EQ(appeler("controle_vivant", json::object()).valeur, false);
    // Gestures after the end are accepted and go nowhere.
    depuis = lignes_enregistrees();
    entree(json{{"type", "touche_car"}, {"car", "z"}, {"etat", "bas"}});
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(touches(depuis).empty());
}

TEST_F(ControleX11, UnGesteDUnAutreMaitreReprendLaMain)
{
    // The page can neither turn the take-back off nor narrow the guard to the banner.
    armer(json{{"repriseGeste", false}, {"garde", "bandeau"}});
    EXPECT_NE(diag().find("contrôle armé : garde Complete"), std::string::npos);
    EXPECT_NE(diag().find("reprise par geste local : true"), std::string::npos);
    // The watchers are put in place once per process (the first arm), then kept.
    std::this_thread::sleep_for(500ms);
    // Our own injected moves are not the local user's.
    for (int i = 0; i < 5; ++i)
        entree(json{{"type", "souris"}, {"x", 0.1 * i}, {"y", 0.5}});
    std::this_thread::sleep_for(400ms);
    ASSERT_EQ(appeler("controle_vivant", json::object()).valeur, true) << diag();

    reprendre_par_un_autre_maitre();
}

TEST_F(ControleX11, ChaqueMoniteurSansCaptureDeVignette)
{
    Window racine = DefaultRootWindow(affichage);
    auto moniteur = [&](const char* nom, int x) {
        XRRMonitorInfo m{};
        m.name = XInternAtom(affichage, nom, False);
        m.x = x;
        m.y = 0;
        m.width = 960;
        m.height = 1080;
        m.mwidth = 250;
        m.mheight = 280;
        XRRSetMonitor(affichage, racine, &m);
    };
    moniteur("ZZ-GAUCHE", 0);
    moniteur("ZZ-DROITE", 960);
    XSync(affichage, False);

    int n = 0;
    XRRMonitorInfo* m = XRRGetMonitors(affichage, racine, True, &n);
    auto liste = controle::lister_ecrans();
    ASSERT_EQ(liste.ecrans.size(), static_cast<std::size_t>(n));
    ASSERT_EQ(liste.noms.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(liste.ecrans[i].rect, (controle::Rect{m[i].x, m[i].y, static_cast<std::uint32_t>(m[i].width),
                                                        static_cast<std::uint32_t>(m[i].height)}));
    XRRFreeMonitors(m);
    EXPECT_NE(std::find(liste.noms.begin(), liste.noms.end(), "ZZ-GAUCHE"), liste.noms.end());

    // A page's thumbnail is logged against no thumbnail of the screens: none is grabbed.
    controle::CibleEcran c;
    c.surface = "monitor";
    c.vignette.assign(controle::VIGNETTE_OCTETS, 200);
    testing::internal::CaptureStderr();
    (void)controle::ecran_du_partage(c);
    const std::string sortie = testing::internal::GetCapturedStderr();
    std::string absents = "[None";
    for (int i = 1; i < n; ++i)
        absents += ", None";
    EXPECT_NE(sortie.find("écarts des vignettes " + absents + "]"), std::string::npos) << sortie;

    for (const char* nom : {"ZZ-GAUCHE", "ZZ-DROITE"})
        XRRDeleteMonitor(affichage, racine, XInternAtom(affichage, nom, False));
    XSync(affichage, False);
}
