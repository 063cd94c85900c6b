// brenza-desktop itself under Xvfb, started again after an update ("--rouvrir-documents")
// with a snapshot an hour old: the snapshot is read and removed, each record that cannot
// come back leaves its line, the music window comes back at its place in the list, and the
// main window stays hidden as the snapshot says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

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

std::string fichier_absent()
{
    return std::string(std::strerror(ENOENT)) + " (os error 2)";
}

} // namespace

TEST(ProgrammeDocuments, RouvertureApresMiseAJour)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    Journal pages;
    test::SiteLocal site({{"/", "<!doctype html><html><head><title>ZIZUZE</title></head><body></body></html>"},
                          {"/musique", "<!doctype html><html><body><script>fetch('/vu',{method:'POST',"
                                       "body:location.search});</script></body></html>"}},
                         [&](const std::string&, const std::string& corps) { pages.ajouter(corps); });
    env.definir("BRENZA_URL", site.origine());
    fs::path fichier = env.donnees() / "com.brenza.desktop" / "documents-ouverts.json";
    fs::create_directories(fichier.parent_path());
    auto maintenant = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    nlohmann::json instantane = {
        {"version", 1},
        {"ecrit", maintenant - 3600000},
        {"messagerie", "rangee"},
        {"documents",
         {{{"genre", "tableur"}},
          {{"genre", "texte"}, {"chemin", "/docs/a.txt"}, {"position", {{"ligne", 4}}}},
          {{"genre", "musique"}, {"mini", false}, {"position", {{"temps", 42}}}, {"place", nullptr}}}},
    };
    test::ecrire_fichier(fichier, instantane.dump());

    test::Lancement appli({test::programme_brenza().string(), "--rouvrir-documents"},
                          env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());

    const std::string inconnu = "documents à part : document non rouvert (genre inconnu)";
    // The text record goes to the text windows, which find no file there.
    const std::string texte = "documents à part : document non rouvert (" + fichier_absent() + ")";
    bool lignes = test::attendre(
        [&] {
            auto j = appli.journal();
            return j.find(inconnu) != std::string::npos && j.find(texte) != std::string::npos &&
                   pages.contient("?reprise=1&pos=temps:42");
        },
        60s);
    std::this_thread::sleep_for(1s);
    auto visibles = test::fenetres_visibles();
    appli.arreter();

    EXPECT_TRUE(lignes) << appli.journal();
    EXPECT_TRUE(pages.contient("?reprise=1&pos=temps:42")) << "the music window reopened at its place in the list";
    EXPECT_FALSE(fs::exists(fichier)) << "read once";
    EXPECT_EQ(std::count_if(visibles.begin(), visibles.end(), [](const auto& f) { return f.nom == "Zizuze"; }), 0)
        << "the main window starts hidden";
}
