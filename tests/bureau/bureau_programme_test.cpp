// brenza-desktop as a Linux desktop meets it, under Xvfb on a private session bus:
// - installed to a temporary prefix (cmake --install): a valid desktop entry, the MIME types
//   it opens known to the freedesktop tools, its icons in place, and a file handed through the
//   entry (gtk-launch) opened by the program already running;
// - the unread count of its page title on the dock's bus signal (LauncherEntry Update), the
//   attention request as "urgent", and the window's own attention hint ended with the count;
// - a tray host's Activate (its left click) showing the hidden main window;
// - a journal, a refused file included, free of another system's words and of code names.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include <X11/Xlib.h>
#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include "../cadre_gtk/site_local.hpp"
#include "observateur_faux.hpp"
#include "support/environnement.hpp"
#include "support/fenetres_x.hpp"
#include "support/lancement.hpp"

namespace {

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* ENTREE = "brenza-desktop.desktop";
constexpr const char* TYPE_DOCX = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

bool fenetre_visible(const std::string& nom)
{
    auto v = test::fenetres_visibles();
    return std::any_of(v.begin(), v.end(), [&](const test::FenetreX& f) { return f.nom == nom; });
}

// The pages the site's windows load, noted as they say so.
struct Vues {
    std::mutex m;
    std::vector<std::string> chemins;
    test::SiteLocal::Reception reception()
    {
        return [this](const std::string& chemin, const std::string&) {
            std::lock_guard g(m);
            chemins.push_back(chemin);
        };
    }
    bool vue(const std::string& chemin)
    {
        std::lock_guard g(m);
        return std::find(chemins.begin(), chemins.end(), chemin) != chemins.end();
    }
};

std::string page_qui_se_signale(const std::string& nom)
{
    return "<!doctype html><html><head><title>" + nom + "</title></head><body><script>fetch('/vu" + nom +
           "',{method:'POST',body:location.search});</script></body></html>";
}

// The first word of another system, or code name of a refusal cause, found in a journal;
// empty when there is none.
std::string mot_etranger(const std::string& journal)
{
    static const std::regex etranger(
        R"(macOS|\bMac\b|\bmac :|WKWebView|dossier Applications|Applications folder|Finder|LaunchAgent|\bDock\b|)"
        R"(TropGros|NonPrisEnCharge|SansFenetre|\bAbime\b|\bIllisible\b|\bVide\b)");
    std::smatch trouve;
    return std::regex_search(journal, trouve, etranger) ? trouve.str() : std::string();
}

void preparer(test::EnvironnementIsole& env, const std::string& site)
{
    env.definir("LANG", "fr_FR.UTF-8");
    env.definir("LC_ALL", "fr_FR.UTF-8");
    env.definir("LANGUAGE", std::nullopt);
    env.definir("NO_AT_BRIDGE", "1");
    env.definir("GDK_BACKEND", "x11");
    env.definir("WAYLAND_DISPLAY", std::nullopt);
    env.definir("XDG_CURRENT_DESKTOP", std::nullopt);
    env.definir("BRENZA_URL", site + "/");
}

TEST(Installation, EntreeTypesIconesEtFichierOuvertParLEntree)
{
    ASSERT_TRUE(fs::exists(test::programme_brenza())) << test::programme_brenza();
    for (const char* outil : {"desktop-file-validate", "xdg-mime", "gtk-launch", "gio", "xwininfo", "xprop"})
        ASSERT_TRUE(test::outil_present(outil)) << outil;
    test::EnvironnementIsole env;
    Vues vues;
    test::SiteLocal site({{"/", "<!doctype html><html><head><title>ZIZUZE</title></head><body></body></html>"},
                          {"/texte", page_qui_se_signale("texte")}},
                         vues.reception());
    preparer(env, site.origine());
    // A locale this system has: the X tools then read the windows' UTF-8 titles.
    env.definir("LANG", "C.UTF-8");
    env.definir("LC_ALL", "C.UTF-8");

    // A prefix with a space: the entry's Exec must quote it.
    const fs::path prefixe = env.temporaire() / "mon prefixe";
    auto installe = test::executer({"cmake", "--install", test::dossier_build().string(), "--prefix", prefixe.string()});
    ASSERT_EQ(installe.code, 0) << installe.sortie << installe.erreurs;

    const fs::path partage = prefixe / "share";
    const fs::path entree = partage / "applications" / ENTREE;
    ASSERT_TRUE(fs::is_regular_file(entree)) << installe.sortie;
    auto valide = test::executer({"desktop-file-validate", entree.string()});
    EXPECT_EQ(valide.code, 0) << valide.sortie << valide.erreurs;
    EXPECT_EQ(valide.sortie + valide.erreurs, "");
    const std::string texte = test::lire_fichier(entree);
    EXPECT_NE(texte.find("\nExec=\"" + (prefixe / "bin" / "brenza-desktop").string() + "\" %F\n"), std::string::npos)
        << texte;
    EXPECT_NE(texte.find("\nIcon=brenza-desktop\n"), std::string::npos) << texte;
    EXPECT_NE(texte.find("\nStartupWMClass=brenza-desktop\n"), std::string::npos) << texte;
    EXPECT_TRUE(fs::is_regular_file(prefixe / "bin" / "brenza-desktop"));
    for (const char* taille : {"32x32", "128x128", "256x256"})
        EXPECT_TRUE(fs::is_regular_file(partage / "icons/hicolor" / taille / "apps/brenza-desktop.png")) << taille;
    for (const char* sorte : {"docx", "xlsx", "pptx", "pdf", "csv", "txt", "md", "json", "log"})
        EXPECT_TRUE(fs::is_regular_file(partage / "brenza-desktop/icones" / ("zizuze-" + std::string(sorte) + ".png")))
            << sorte;
    // The desktop database was refreshed: the MIME types' applications.
    EXPECT_NE(test::lire_fichier(partage / "applications/mimeinfo.cache").find(std::string(TYPE_DOCX) + "=" + ENTREE),
              std::string::npos);

    // The freedesktop tools find the entry for a .docx, and for an archive (xdg-mime splits
    // its folder lists at spaces: the prefix is reached through a link without one).
    const fs::path lien = env.temporaire() / "partage";
    fs::create_directory_symlink(partage, lien);
    env.definir("XDG_DATA_HOME", lien.string());
    env.definir("XDG_DATA_DIRS", lien.string() + ":/usr/share");
    const fs::path documents = env.home() / "Documents";
    fs::create_directories(documents);
    test::ecrire_fichier(documents / "lettre.docx", "PK\x03\x04");
    auto type = test::executer({"gio", "info", "-a", "standard::content-type", (documents / "lettre.docx").string()});
    EXPECT_NE(type.sortie.find(TYPE_DOCX), std::string::npos) << type.sortie << type.erreurs;
    for (const char* t : {TYPE_DOCX, "application/zip", "application/pdf", "text/plain"}) {
        auto defaut = test::executer({"xdg-mime", "query", "default", t});
        EXPECT_EQ(defaut.sortie, std::string(ENTREE) + "\n") << t << "\n" << defaut.erreurs;
    }

    // A file handed through the entry reaches the program that runs (a second launch).
    test::ecrire_fichier(documents / "notes.txt", "abc\n");
    test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([] { return fenetre_visible("Zizuze"); }, 90s)) << appli.journal();
    // Its windows' class is what the entry's StartupWMClass says.
    for (const auto& f : test::fenetres_visibles()) {
        if (f.nom == "Zizuze") {
            EXPECT_EQ(test::executer({"xprop", "-id", f.id, "WM_CLASS"}).sortie,
                      "WM_CLASS(STRING) = \"brenza-desktop\", \"brenza-desktop\"\n");
        }
    }
    auto lance = test::executer({"gtk-launch", ENTREE, (documents / "notes.txt").string()});
    EXPECT_EQ(lance.code, 0) << lance.sortie << lance.erreurs;
    EXPECT_TRUE(test::attendre([&] { return fenetre_visible("notes.txt — ZIZUZE"); }, 90s))
        << appli.journal() << test::noms_fenetres(test::fenetres_visibles()) << lance.sortie << lance.erreurs;
    appli.arreter();
}

// What a dock sees of the program: the Update signals of com.canonical.Unity.LauncherEntry.
class EcouteDock {
public:
    struct Mise {
        std::string uri;
        std::int64_t compte = -1;
        bool visible = false;
        bool urgent = false;
    };

    EcouteDock()
    {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (bus_)
            abonnement_ = g_dbus_connection_signal_subscribe(
                bus_, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, &EcouteDock::recu, this, nullptr);
        fil_ = std::thread([this] {
            // The bus delivers signals to the default context: run it here.
            while (!arret_) {
                while (g_main_context_iteration(nullptr, FALSE)) {
                }
                std::this_thread::sleep_for(20ms);
            }
        });
    }
    ~EcouteDock()
    {
        arret_ = true;
        fil_.join();
        if (bus_) {
            g_dbus_connection_signal_unsubscribe(bus_, abonnement_);
            g_object_unref(bus_);
        }
    }
    std::vector<Mise> mises() const
    {
        std::lock_guard g(m_);
        return mises_;
    }

private:
    static void recu(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* p, gpointer moi)
    {
        auto* e = static_cast<EcouteDock*>(moi);
        if (!g_variant_is_of_type(p, G_VARIANT_TYPE("(sa{sv})")))
            return;
        Mise m;
        const gchar* uri = nullptr;
        GVariant* proprietes = nullptr;
        g_variant_get(p, "(&s@a{sv})", &uri, &proprietes);
        m.uri = uri;
        g_variant_lookup(proprietes, "count", "x", &m.compte);
        gboolean b = FALSE;
        if (g_variant_lookup(proprietes, "count-visible", "b", &b))
            m.visible = b;
        b = FALSE;
        if (g_variant_lookup(proprietes, "urgent", "b", &b))
            m.urgent = b;
        g_variant_unref(proprietes);
        std::lock_guard g(e->m_);
        e->mises_.push_back(m);
    }

    GDBusConnection* bus_ = nullptr;
    guint abonnement_ = 0;
    mutable std::mutex m_;
    std::vector<Mise> mises_;
    std::atomic<bool> arret_{false};
    std::thread fil_;
};

// The page's unread count: 1, then 3 (more while the window is not in front: attention),
// then none.
constexpr const char* PAGE_COMPTES = R"(<!doctype html><html><head><meta charset="utf-8"><title>(1) ZIZUZE</title></head>
<body>site<script>
fetch('/vusite',{method:'POST',body:''});
setTimeout(function(){ document.title = '(3) ZIZUZE'; }, 1500);
setTimeout(function(){ document.title = '(0) ZIZUZE'; }, 4000);
</script></body></html>)";

TEST(Bureau, CompteDuDockClicGaucheDeLaBarreEtJournal)
{
    ASSERT_TRUE(fs::exists(test::programme_brenza())) << test::programme_brenza();
    ASSERT_TRUE(test::outil_present("xwininfo"));
    test::EnvironnementIsole env;
    Vues vues;
    test::SiteLocal site({{"/", PAGE_COMPTES}}, vues.reception());
    preparer(env, site.origine());
    EcouteDock dock;
    test::ObservateurFaux observateur;
    ASSERT_EQ(observateur.erreur(), "");

    // Started at login: the main window is built hidden.
    test::Lancement appli({test::programme_brenza().string(), "--demarrage-auto"}, env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([&] { return vues.vue("/vusite"); }, 90s)) << appli.journal();

    // 1, 3 with urgent, then hidden: for the program's desktop entry.
    auto vu = [&](auto&& condition) {
        return test::attendre(
            [&] {
                auto m = dock.mises();
                return std::any_of(m.begin(), m.end(), condition);
            },
            30s);
    };
    EXPECT_TRUE(vu([](const EcouteDock::Mise& m) { return m.compte == 3 && m.visible; })) << appli.journal();
    EXPECT_TRUE(vu([](const EcouteDock::Mise& m) { return m.compte == 3 && m.urgent; })) << appli.journal();
    EXPECT_TRUE(vu([](const EcouteDock::Mise& m) { return !m.visible && m.compte == 0; })) << appli.journal();
    auto mises = dock.mises();
    ASSERT_FALSE(mises.empty());
    for (const auto& m : mises)
        EXPECT_EQ(m.uri, "application://brenza-desktop.desktop");
    EXPECT_TRUE(mises.back().compte == 0 && !mises.back().visible) << "dernier compte " << mises.back().compte;
    // Back to nothing unread: the dock stops asking for attention, though no window had the focus.
    EXPECT_FALSE(mises.back().urgent);
    // The count 3 came before the hiding.
    auto trois = std::find_if(mises.begin(), mises.end(), [](const auto& m) { return m.compte == 3; });
    auto cache = std::find_if(mises.begin(), mises.end(), [](const auto& m) { return !m.visible && m.compte == 0; });
    EXPECT_LT(trois - mises.begin(), cache - mises.begin());

    // The tray host's left click: Activate on the program's item shows the hidden window.
    ASSERT_TRUE(test::attendre([&] { return !observateur.elements().empty(); }, 20s)) << appli.journal();
    EXPECT_FALSE(fenetre_visible("Zizuze"));
    auto element = observateur.elements().front();
    GVariant* r = test::appeler(element.service, element.chemin, "org.kde.StatusNotifierItem", "Activate",
                                g_variant_new("(ii)", 0, 0), nullptr);
    EXPECT_NE(r, nullptr) << "Activate refusé";
    if (r)
        g_variant_unref(r);
    EXPECT_TRUE(test::attendre([] { return fenetre_visible("Zizuze"); }, 30s))
        << appli.journal() << test::noms_fenetres(test::fenetres_visibles());
    // The menu is still there, as it was.
    auto menu = test::lire_menu_element(element);
    ASSERT_TRUE(menu);
    ASSERT_FALSE(menu->enfants.empty());
    EXPECT_EQ(menu->enfants.front().libelle, "Ouvrir ZIZUZE");
    EXPECT_EQ(menu->enfants.back().libelle, "Quitter");

    // A refused file, handed by a second launch.
    const fs::path documents = env.home() / "Documents";
    test::ecrire_fichier(documents / "a.pages", "pas une page");
    test::Lancement second({test::programme_brenza().string(), (documents / "a.pages").string()},
                           env.temporaire() / "second.log");
    ASSERT_TRUE(second.lance());
    EXPECT_TRUE(second.fin(60s).has_value()) << second.journal();
    EXPECT_TRUE(test::attendre(
        [&] { return appli.journal().find("fichier non ouvert (a.pages) : type de fichier non pris en charge\n") !=
                     std::string::npos; },
        30s))
        << appli.journal();

    const std::string journal = appli.journal() + second.journal();
    appli.arreter();
    EXPECT_EQ(mot_etranger(journal), "") << journal;
}

// The main window in view but without the keyboard while the unread count rises: it asks the
// task bar for attention, and stops once nothing is unread.
TEST(Bureau, LAttentionDeLaFenetreFinitAvecLeCompte)
{
    ASSERT_TRUE(fs::exists(test::programme_brenza())) << test::programme_brenza();
    ASSERT_TRUE(test::outil_present("xwininfo") && test::outil_present("xprop"));
    test::EnvironnementIsole env;
    Vues vues;
    // 1, then 3 once the window has lost the keyboard, then none.
    test::SiteLocal site({{"/", R"(<!doctype html><html><head><meta charset="utf-8"><title>(1) ZIZUZE</title></head>
<body>site<script>
fetch('/vusite',{method:'POST',body:''});
setTimeout(function(){ document.title = '(3) ZIZUZE'; }, 6000);
setTimeout(function(){ document.title = '(0) ZIZUZE'; }, 12000);
</script></body></html>)"}},
                         vues.reception());
    preparer(env, site.origine());
    test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([&] { return vues.vue("/vusite") && fenetre_visible("Zizuze"); }, 90s))
        << appli.journal() << test::noms_fenetres(test::fenetres_visibles());
    // The keyboard taken from every window, as when the user works in another program.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XSetInputFocus(d, None, RevertToNone, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    const auto urgente = [] {
        for (const auto& f : test::fenetres_visibles())
            if (f.nom == "Zizuze" &&
                test::executer({"xprop", "-id", f.id, "WM_HINTS"}).sortie.find("urgency") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(test::attendre(urgente, 60s)) << "aucune demande d'attention\n" << appli.journal();
    EXPECT_TRUE(test::attendre([&] { return !urgente(); }, 30s)) << "attention encore demandée, plus rien de non lu";
    appli.arreter();
}

// The journals of a remote-control session (armed, then stopped by the page).
TEST(Bureau, JournauxDUneSessionDeControle)
{
    ASSERT_TRUE(fs::exists(test::programme_brenza())) << test::programme_brenza();
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("BRENZA_URL", std::nullopt);
    env.definir("PULSE_SERVER", "unix:/nonexistent/zizuze-pulse");
    // An existing diagnostic journal is written to.
    fs::create_directories(env.donnees() / "zizuze");
    test::ecrire_fichier(env.donnees() / "zizuze" / "diagnostic", "");
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    // "dossier-choisi" makes every dialog answer yes.
    env.definir("ZIZUZE_SANS_TETE_SCENARIO",
                "dossier-choisi " + env.home().string() + "\n" +
                    R"(appeler main controle_demarrer {"cible":{"surface":"monitor","largeur":1920,"hauteur":1080},)"
                    R"("textes":{"texte":"Essai"}})"
                    "\n"
                    "appeler main controle_arreter {}\n");
    test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());
    test::attendre([&] { return test::lignes_fichier(reponses).size() >= 2; }, 60s);
    appli.arreter();
    const auto l = test::lignes_fichier(reponses);
    ASSERT_EQ(l.size(), 2u) << appli.journal();
    EXPECT_EQ(nlohmann::json::parse(l[0], nullptr, false),
              (nlohmann::json{{"commande", "controle_demarrer"}, {"valeur", true}}))
        << appli.journal();
    std::string journaux = appli.journal();
    for (const char* nom : {"diagnostic", "controle-diag.log"})
        if (fs::exists(env.donnees() / "zizuze" / nom))
            journaux += test::lire_fichier(env.donnees() / "zizuze" / nom);
    EXPECT_NE(journaux.find("contrôle ARMÉ"), std::string::npos) << journaux;
    EXPECT_EQ(mot_etranger(journaux), "") << journaux;
}

} // namespace
