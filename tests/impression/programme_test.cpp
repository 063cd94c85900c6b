// brenza-desktop itself under Xvfb, started with a text file while BRENZA_URL names a local
// site: Ctrl+P typed in the text window reaches its page, and its page only, as
// "zizuze:imprimer". (The case without a focused window is in impression_gtk_test.)
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "../cadre_gtk/site_local.hpp"
#include "support/environnement.hpp"
#include "support/fenetres_x.hpp"
#include "support/lancement.hpp"
#include "support/journal.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Journal = test::Journal;

std::string page(const std::string& nom)
{
    return "<!doctype html><html><head><title>" + nom + "</title></head><body><script>"
           "function dire(t){fetch('/journal',{method:'POST',body:t});}"
           "window.addEventListener('zizuze:imprimer',function(){dire('imprimer " + nom + "');});"
           "(function pret(){if(!window.__ZIZUZE__){setTimeout(pret,50);return;}dire('pret " + nom + "');})();"
           "</script></body></html>";
}

// Ctrl+P as the keyboard sends it to the window that has the X focus.
void ctrl_p(Display* x, unsigned long fenetre)
{
    const KeyCode ctrl = XKeysymToKeycode(x, XK_Control_L);
    const KeyCode p = XKeysymToKeycode(x, XK_p);
    XSetInputFocus(x, fenetre, RevertToParent, CurrentTime);
    XSync(x, False);
    std::this_thread::sleep_for(300ms);
    XTestFakeKeyEvent(x, ctrl, True, 0);
    XTestFakeKeyEvent(x, p, True, 0);
    XTestFakeKeyEvent(x, p, False, 0);
    XTestFakeKeyEvent(x, ctrl, False, 0);
    XSync(x, False);
}

} // namespace

TEST(ProgrammeImpression, CtrlPDansLaFenetreDeTexte)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    Journal journal;
    test::SiteLocal site({{"/", page("main")}, {"/texte", page("texte")}},
                         [&](const std::string&, const std::string& c) { journal.ajouter(c); });
    env.definir("BRENZA_URL", site.origine());
    const fs::path dossier = env.home() / "Documents";
    fs::create_directories(dossier);
    test::ecrire_fichier(dossier / "notes.txt", "abc\n");

    test::Lancement appli({test::programme_brenza().string(), "notes.txt"}, env.temporaire() / "programme.log",
                          dossier);
    ASSERT_TRUE(appli.lance());
    const bool prets = test::attendre([&] { return journal.compter("pret texte") > 0; }, 90s);
    std::string id;
    test::attendre(
        [&] {
            for (const auto& f : test::fenetres_visibles())
                if (f.nom == "notes.txt — ZIZUZE")
                    id = f.id;
            return !id.empty();
        },
        20s);
    ASSERT_FALSE(id.empty()) << test::noms_fenetres(test::fenetres_visibles());
    Display* x = XOpenDisplay(nullptr);
    ASSERT_TRUE(x);
    const unsigned long fenetre = std::stoul(id, nullptr, 0);

    ctrl_p(x, fenetre);
    const bool texte = test::attendre([&] { return journal.compter("imprimer texte") > 0; }, 20s);
    std::this_thread::sleep_for(500ms);
    XCloseDisplay(x);
    const std::string sortie = appli.journal();
    appli.arreter();

    EXPECT_TRUE(prets) << journal.tout() << sortie;
    EXPECT_TRUE(texte) << journal.tout() << sortie;
    EXPECT_EQ(journal.compter("imprimer texte"), 1u) << journal.tout();
    EXPECT_EQ(journal.compter("imprimer main"), 0u) << journal.tout();
}
