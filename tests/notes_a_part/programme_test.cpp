// brenza-desktop itself under Xvfb on a local site: the notes listed in the file come back
// at start in their cascade slots, on their site pages, and again at the next start.
#include <gtest/gtest.h>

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

const std::string PROGRAMME_ID_A = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string PROGRAMME_ID_B = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const std::string PROGRAMME_ID_C = "a1b2c3d4-0000-4000-8000-000000000001";

using Journal = test::Journal;

std::string page_note(const std::string& id)
{
    return "<!doctype html><html><head><title>ZIZUZE — N" + id.substr(0, 8) +
           "</title></head><body style='margin:0;height:100vh;background:#ffd54f'><script>"
           "fetch('/journal',{method:'POST',body:'" + id.substr(0, 8) + " pret'});</script></body></html>";
}

std::map<std::string, std::string> pages(const std::string& principale)
{
    return {{"/", principale},
            {"/mini/note/" + PROGRAMME_ID_A, page_note(PROGRAMME_ID_A)},
            {"/mini/note/" + PROGRAMME_ID_B, page_note(PROGRAMME_ID_B)},
            {"/mini/note/" + PROGRAMME_ID_C, page_note(PROGRAMME_ID_C)}};
}

// Where each note window lies, by the title its page gave it.
std::map<std::string, std::pair<int, int>> places_des_notes()
{
    std::map<std::string, std::pair<int, int>> r;
    for (const auto& f : test::fenetres_visibles())
        if (f.nom.size() == 9 && f.nom[0] == 'N' && f.largeur == 300 && f.hauteur == 330)
            r[f.nom.substr(1)] = {f.x, f.y};
    return r;
}

constexpr int X_SLOT = 1920 - 300 - 24;

} // namespace

TEST(ProgrammeNotes, NotesRouvertesDansLeurCascade)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    fs::path fichier = env.donnees() / "com.brenza.desktop" / "notes-a-part.json";
    fs::create_directories(fichier.parent_path());
    const std::string liste = R"({"ouvertes":[{"id":")" + PROGRAMME_ID_A + R"(","premierPlan":true},{"id":")" + PROGRAMME_ID_B +
                              R"(","premierPlan":false},{"id":")" + PROGRAMME_ID_C + R"(","premierPlan":true}]})";
    test::ecrire_fichier(fichier, liste);
    const std::map<std::string, std::pair<int, int>> attendu{
        {PROGRAMME_ID_A.substr(0, 8), {X_SLOT, 24}}, {PROGRAMME_ID_B.substr(0, 8), {X_SLOT, 368}}, {PROGRAMME_ID_C.substr(0, 8), {X_SLOT, 712}}};

    // Twice: the program is stopped from outside between the two starts.
    for (int tour = 0; tour < 2; ++tour) {
        Journal journal;
        test::SiteLocal site(pages("<!doctype html><html><head><title>ZIZUZE</title></head><body></body></html>"),
                             [&](const std::string&, const std::string& c) { journal.ajouter(c); });
        env.definir("BRENZA_URL", site.origine());
        test::Lancement appli({test::programme_brenza().string()},
                              env.temporaire() / ("tour" + std::to_string(tour) + ".log"));
        ASSERT_TRUE(appli.lance());
        bool vues = test::attendre([&] { return places_des_notes().size() == 3; }, 90s);
        bool pretes = test::attendre([&] { return journal.contient(PROGRAMME_ID_C.substr(0, 8) + " pret"); }, 30s);
        auto places = places_des_notes();
        auto noms = test::noms_fenetres(test::fenetres_visibles());
        appli.arreter();
        ASSERT_TRUE(vues) << appli.journal() << journal.tout() << noms;
        EXPECT_TRUE(pretes);
        EXPECT_EQ(places, attendu) << noms;
        EXPECT_EQ(test::lire_fichier(fichier), liste) << "the reopening rewrites the same list";
    }
}
