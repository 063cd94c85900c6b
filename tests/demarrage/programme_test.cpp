// The real brenza-desktop program in real windows under Xvfb, on a private session bus, with
// a local plain-http site as its site:
// - in German, with a tray host on the bus: the indicator is posed with the German menu, the
//   page title's unread count reaches its title, and a page's move to a foreign https
//   address goes to the system's default browser while the page stays on the site;
// - in English, started at login: the site loads in a window that never maps; a second
//   launch naming a file of no known kind ends at once with status 0, and the running
//   instance logs the file and shows a warning dialog, still without showing its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "../cadre_gtk/site_local.hpp"
#include "observateur_faux.hpp"
#include "support/environnement.hpp"
#include "support/fenetres_x.hpp"
#include "support/lancement.hpp"

namespace {

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using test::attendre;
using test::Lancement;

std::string lire(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// What the site's pages posted back, by path.
class Signaux {
public:
    test::SiteLocal::Reception reception()
    {
        return [this](const std::string& chemin, const std::string& corps) {
            std::lock_guard g(verrou_);
            recus_.emplace_back(chemin, corps);
        };
    }
    std::vector<std::string> corps(const std::string& chemin) const
    {
        std::lock_guard g(verrou_);
        std::vector<std::string> r;
        for (const auto& [c, b] : recus_)
            if (c == chemin)
                r.push_back(b);
        return r;
    }
    bool attendre_signal(const std::string& chemin, std::chrono::milliseconds delai) const
    {
        return attendre([&] { return !corps(chemin).empty(); }, delai);
    }

private:
    mutable std::mutex verrou_;
    std::vector<std::pair<std::string, std::string>> recus_;
};

using test::FenetreX;
using test::fenetres_visibles;

bool fenetre_visible(const std::string& nom)
{
    auto v = fenetres_visibles();
    return std::any_of(v.begin(), v.end(), [&](const FenetreX& f) { return f.nom == nom; });
}

void preparer_environnement(test::EnvironnementIsole& env, const std::string& locale, const std::string& site)
{
    env.definir("LANG", locale);
    env.definir("LC_ALL", locale);
    env.definir("LC_MESSAGES", std::nullopt);
    env.definir("LANGUAGE", std::nullopt);
    env.definir("NO_AT_BRIDGE", "1");
    env.definir("GDK_BACKEND", "x11");
    env.definir("WAYLAND_DISPLAY", std::nullopt);
    env.definir("BRENZA_URL", site + "/");
}

// The page of the first case: its title carries 3 unread messages; it then tries a foreign
// https address (a host that resolves nowhere: a script's move is judged when its load
// answers or fails), tells the site it is still there, and finally moves to a site page. A
// page that really unloads says so on its way out ("depart").
constexpr const char* PAGE_ALLEMANDE = R"(<!doctype html><html><head><meta charset="utf-8"><title>(3) x</title></head>
<body>site<script>
function signe(n){ fetch('/signe/'+n,{method:'POST',body:location.href}); }
addEventListener('pagehide', function(){ navigator.sendBeacon('/signe/depart', location.href); });
signe('charge');
setTimeout(function(){
  location.href = 'https://exemple.invalid/chemin?x=1';
  setTimeout(function(){ signe('encore'); setTimeout(function(){ location.href = '/suite'; }, 500); }, 1500);
}, 300);
</script></body></html>)";

constexpr const char* PAGE_SUITE = R"(<!doctype html><html><head><meta charset="utf-8"><title>(3) x</title></head>
<body>suite<script>fetch('/signe/suite',{method:'POST',body:location.href});</script></body></html>)";

constexpr const char* PAGE_SIMPLE = R"(<!doctype html><html><head><meta charset="utf-8"><title>(3) x</title></head>
<body>site<script>fetch('/signe/charge',{method:'POST',body:location.href});</script></body></html>)";

TEST(Programme, EnAllemandIconeDeBarreEtAdresseEtrangereAuNavigateur)
{
    ASSERT_TRUE(fs::exists(test::programme_brenza())) << test::programme_brenza();
    ASSERT_TRUE(test::outil_present("xwininfo"));
    test::EnvironnementIsole env;
    Signaux signaux;
    test::SiteLocal site({{"/", PAGE_ALLEMANDE}, {"/suite", PAGE_SUITE}}, signaux.reception());
    preparer_environnement(env, "de_CH.UTF-8", site.origine());

    // The default browser: a desktop entry whose program writes down the address it is given.
    test::DossierTemporaire d("zizuze-programme");
    auto ouvertes = d / "ouvertes.txt";
    auto script = d / "navigateur.sh";
    test::ecrire_fichier(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + ouvertes.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    fs::create_directories(env.donnees() / "applications");
    test::ecrire_fichier(env.donnees() / "applications" / "zizuze-essai-navigateur.desktop",
                         "[Desktop Entry]\nType=Application\nName=Navigateur d'essai\nExec=" + script.string() +
                             " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
    fs::create_directories(env.config());
    test::ecrire_fichier(env.config() / "mimeapps.list",
                         "[Default Applications]\nx-scheme-handler/https=zizuze-essai-navigateur.desktop\n"
                         "x-scheme-handler/http=zizuze-essai-navigateur.desktop\n");

    test::ObservateurFaux observateur;
    ASSERT_EQ(observateur.erreur(), "");

    Lancement appli({test::programme_brenza().string()}, d / "journal.txt");
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(signaux.attendre_signal("/signe/charge", 90s)) << "le site ne s'est pas chargé\n" << appli.journal();
    EXPECT_EQ(signaux.corps("/signe/charge").front(), site.origine() + "/");
    EXPECT_TRUE(fenetre_visible("Zizuze")) << test::noms_fenetres(fenetres_visibles());

    // The indicator registered with the tray host.
    ASSERT_TRUE(attendre([&] { return !observateur.elements().empty(); }, 20s)) << appli.journal();
    auto element = observateur.elements().front();
    EXPECT_EQ(observateur.elements().size(), 1u);

    // The unread count of the title "(3) x" shows in the indicator's title (its tooltip).
    std::string titre;
    attendre([&] { return (titre = test::texte_propriete_element(element, "Title")) == "Zizuze — 3 messages non lus"; }, 30s);
    EXPECT_EQ(titre, "Zizuze — 3 messages non lus");

    // The menu as the tray host reads it, in German.
    const auto lu = test::lire_menu_element(element);
    ASSERT_TRUE(lu);
    const test::EntreeMenu& menu = *lu;

    struct Attendu {
        const char* libelle; // nullptr: a separator
        bool actif;
        const char* bascule;
        std::size_t enfants;
    };
    const Attendu attendus[] = {
        {"ZIZUZE öffnen", true, "", 0},      {"Neu laden", true, "", 0},
        {nullptr, true, "", 0},              {"Musik", true, "", 6},
        {"Notizen", true, "", 6},            {nullptr, true, "", 0},
        {"Mini-Fenster", false, "", 0},      {"Füreinander da", true, "checkmark", 0},
        {"Heute im Kalender", true, "checkmark", 0}, {"Einkaufsliste", true, "checkmark", 0},
        {"Notizliste", true, "checkmark", 0}, {nullptr, true, "", 0},
        {"Immer im Vordergrund", true, "checkmark", 0}, {nullptr, true, "", 0},
        {"Beenden", true, "", 0},
    };
    ASSERT_EQ(menu.enfants.size(), std::size(attendus));
    for (std::size_t i = 0; i < std::size(attendus); ++i) {
        const auto& e = menu.enfants[i];
        const auto& a = attendus[i];
        SCOPED_TRACE(testing::Message() << "entrée " << i + 1);
        if (!a.libelle) {
            EXPECT_EQ(e.type, "separator");
            continue;
        }
        EXPECT_EQ(e.type, "");
        EXPECT_EQ(e.libelle, a.libelle);
        EXPECT_EQ(e.actif, a.actif);
        EXPECT_EQ(e.bascule, a.bascule);
        EXPECT_EQ(e.enfants.size(), a.enfants);
    }
    ASSERT_EQ(menu.enfants[3].enfants.size(), 6u);
    const char* musique[] = {"Wiedergabe / Pause", "Nächster Titel", "Vorheriger Titel", nullptr, "Mini-Player",
                             "Musik-Player öffnen"};
    for (std::size_t i = 0; i < 6; ++i) {
        if (musique[i])
            EXPECT_EQ(menu.enfants[3].enfants[i].libelle, musique[i]);
        else
            EXPECT_EQ(menu.enfants[3].enfants[i].type, "separator");
    }
    // The side notes' submenu before the main page sent its list: heading and actions, the
    // last two off while no note is open; the mini windows' switch on by default.
    const std::pair<const char*, bool> notes[] = {{"Notiz separat öffnen", false},
                                                  {nullptr, true},
                                                  {"Neue separate Notiz", true},
                                                  {nullptr, true},
                                                  {"Alle separaten Notizen zeigen", false},
                                                  {"Alle separaten Notizen wegräumen", false}};
    for (std::size_t i = 0; i < 6; ++i) {
        const auto& e = menu.enfants[4].enfants[i];
        if (!notes[i].first) {
            EXPECT_EQ(e.type, "separator");
            continue;
        }
        EXPECT_EQ(e.libelle, notes[i].first);
        EXPECT_EQ(e.actif, notes[i].second);
    }
    EXPECT_EQ(menu.enfants[12].coche, 1);

    // The foreign address went to the default browser, once, and the page did not unload.
    std::string adresses;
    ASSERT_TRUE(attendre([&] { return (adresses = lire(ouvertes)).find('\n') != std::string::npos; }, 60s))
        << "le navigateur n'a rien reçu\n" << appli.journal();
    ASSERT_TRUE(signaux.attendre_signal("/signe/encore", 30s)) << appli.journal();
    EXPECT_TRUE(signaux.corps("/signe/depart").empty()) << "la page a quitté le site";
    EXPECT_EQ(signaux.corps("/signe/encore").front(), site.origine() + "/");
    EXPECT_EQ(lire(ouvertes), "https://exemple.invalid/chemin?x=1\n");

    // A move inside the site is let through and does unload the page: the check above holds.
    ASSERT_TRUE(signaux.attendre_signal("/signe/suite", 30s)) << appli.journal();
    EXPECT_EQ(signaux.corps("/signe/suite").front(), site.origine() + "/suite");
    EXPECT_TRUE(signaux.attendre_signal("/signe/depart", 10s));
    EXPECT_EQ(lire(ouvertes), "https://exemple.invalid/chemin?x=1\n");

    appli.arreter();
}

TEST(Programme, LanceAuDemarrageSansFenetreEtSecondLancementAvecFichierInconnu)
{
    ASSERT_TRUE(fs::exists(test::programme_brenza())) << test::programme_brenza();
    ASSERT_TRUE(test::outil_present("xwininfo") && test::outil_present("xprop"));
    test::EnvironnementIsole env;
    Signaux signaux;
    test::SiteLocal site({{"/", PAGE_SIMPLE}}, signaux.reception());
    preparer_environnement(env, "en_GB.UTF-8", site.origine());
    test::DossierTemporaire d("zizuze-programme");

    // Started at login: the site loads in the main window, which never maps.
    Lancement premier({test::programme_brenza().string(), "--demarrage-auto"}, d / "premier.txt");
    ASSERT_TRUE(premier.lance());
    ASSERT_TRUE(signaux.attendre_signal("/signe/charge", 90s)) << "le site ne s'est pas chargé\n" << premier.journal();
    EXPECT_EQ(signaux.corps("/signe/charge").front(), site.origine() + "/");
    EXPECT_EQ(test::noms_fenetres(fenetres_visibles()), "");

    // A second launch with a file that no window kind takes.
    fs::create_directories(d / "t");
    test::ecrire_fichier(d / "t" / "a.pages", "pas une page");
    Lancement second({test::programme_brenza().string(), (d / "t" / "a.pages").string()}, d / "second.txt");
    ASSERT_TRUE(second.lance());
    auto code = second.fin(60s);
    ASSERT_TRUE(code.has_value()) << "le second lancement ne s'est pas arrêté\n" << second.journal();
    EXPECT_EQ(*code, 0) << second.journal();

    const std::string ligne = "fichier non ouvert (a.pages) : type de fichier non pris en charge\n";
    EXPECT_TRUE(attendre([&] { return premier.journal().find(ligne) != std::string::npos; }, 30s))
        << premier.journal();
    EXPECT_TRUE(attendre([] { return fenetre_visible("ZIZUZE"); }, 30s)) << test::noms_fenetres(fenetres_visibles());
    // The report was shown, so the main window stays hidden; only the dialog is on screen.
    auto visibles = fenetres_visibles();
    ASSERT_EQ(visibles.size(), 1u) << test::noms_fenetres(visibles);
    auto sorte = test::executer({"xprop", "-id", visibles[0].id, "_NET_WM_WINDOW_TYPE"});
    EXPECT_NE(sorte.sortie.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << sorte.sortie;
    EXPECT_FALSE(fenetre_visible("Zizuze"));
    auto journal = premier.journal();
    EXPECT_EQ(journal.find(ligne), journal.rfind(ligne)) << "fichier signalé deux fois";

    premier.arreter();
}

} // namespace
