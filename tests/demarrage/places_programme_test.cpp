// brenza-desktop itself under Xvfb: side notes and a mini window moved by the user come
// back where they were put after the session ended the program, and two notes saved at
// the same place never open on top of each other.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <map>

#include <nlohmann/json.hpp>

#include "site_local.hpp"
#include "support/environnement.hpp"
#include "support/fenetres_x.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

const std::string ID_A = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string ID_B = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr int X_SLOT = 1920 - 300 - 24;

std::string page(const std::string& titre)
{
    return "<!doctype html><html><head><title>" + titre +
           "</title></head><body style='margin:0;height:100vh;background:#ffd54f'></body></html>";
}

// The two notes by the title their page gave them, the mini window by its size.
using Places = std::map<std::string, std::pair<int, int>>;
Places places()
{
    Places r;
    for (const auto& f : test::fenetres_visibles()) {
        if (f.nom.size() == 9 && f.nom[0] == 'N' && f.largeur == 300 && f.hauteur == 330)
            r[f.nom.substr(1)] = {f.x, f.y};
        else if (f.largeur == 320 && f.hauteur == 230)
            r["soin"] = {f.x, f.y};
    }
    return r;
}

std::map<std::string, std::string> ids_x()
{
    std::map<std::string, std::string> r;
    for (const auto& f : test::fenetres_visibles()) {
        if (f.nom.size() == 9 && f.nom[0] == 'N' && f.largeur == 300 && f.hauteur == 330)
            r[f.nom.substr(1)] = f.id;
        else if (f.largeur == 320 && f.hauteur == 230)
            r["soin"] = f.id;
    }
    return r;
}

// What a user's drag does without a window manager: the window moves on the server.
void deplacer(const std::string& id, int x, int y)
{
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XMoveWindow(d, static_cast<Window>(std::stoul(id, nullptr, 16)), x, y);
    XSync(d, False);
    XCloseDisplay(d);
}

// The places the window-state file holds, by label.
Places places_enregistrees(const fs::path& fichier)
{
    Places r;
    auto j = json::parse(test::lire_fichier(fichier), nullptr, false);
    if (!j.is_object())
        return r;
    for (auto& [label, v] : j.items())
        if (v.is_object())
            r[label] = {static_cast<int>(v.value("x", -1.0)), static_cast<int>(v.value("y", -1.0))};
    return r;
}

} // namespace

TEST(PlacesProgramme, NotesEtMiniFenetreRetrouventLaPlaceOuOnLesAMises)
{
    test::EnvironnementIsole env;
    env.definir("NO_AT_BRIDGE", "1");
    env.definir("ZIZUZE_CADRE", std::nullopt);
    env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    const fs::path donnees = env.donnees() / "com.brenza.desktop";
    fs::create_directories(donnees);
    test::ecrire_fichier(donnees / "notes-a-part.json", R"({"ouvertes":[{"id":")" + ID_A +
                                                            R"(","premierPlan":true},{"id":")" + ID_B +
                                                            R"(","premierPlan":true}]})");
    test::ecrire_fichier(donnees / "mini-fenetres.json", R"({"liste":null,"ouvertes":["soin"],"premierPlan":true})");
    // Both notes were saved at one place: the second must not cover the first.
    const std::string a = ID_A.substr(0, 8), b = ID_B.substr(0, 8);
    const fs::path etats = donnees / ".window-state.json";
    test::ecrire_fichier(etats, json{{"note-" + ID_A, {{"largeur", 300}, {"hauteur", 330}, {"x", 100}, {"y", 120}}},
                                     {"note-" + ID_B, {{"largeur", 300}, {"hauteur", 330}, {"x", 100}, {"y", 120}}}}
                                    .dump());

    test::SiteLocal site({{"/", page("ZIZUZE")},
                          {"/mini/note/" + ID_A, page("ZIZUZE — N" + a)},
                          {"/mini/note/" + ID_B, page("ZIZUZE — N" + b)},
                          {"/mini/soin", page("ZIZUZE — soin")}},
                         [](const std::string&, const std::string&) {});
    env.definir("BRENZA_URL", site.origine());

    const Places deplacees{{a, {300, 200}}, {b, {700, 500}}, {"soin", {150, 640}}};
    {
        test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "premier.log");
        ASSERT_TRUE(appli.lance());
        const bool vues = test::attendre([] { return places().size() == 3; }, 120s);
        ASSERT_TRUE(vues) << appli.journal() << test::noms_fenetres(test::fenetres_visibles());
        auto au_depart = places();
        EXPECT_EQ(au_depart[a], (std::pair{100, 120}));
        EXPECT_EQ(au_depart[b], (std::pair{X_SLOT, 368})) << "its cascade slot";

        auto ids = ids_x();
        for (const auto& [nom, p] : deplacees)
            deplacer(ids.at(nom), p.first, p.second);
        EXPECT_TRUE(test::attendre([&] { return places() == deplacees; }, 30s));
        // Saved shortly after the moves, before anything ends.
        const bool retenues = test::attendre(
            [&] {
                auto e = places_enregistrees(etats);
                return e["note-" + ID_A] == deplacees.at(a) && e["note-" + ID_B] == deplacees.at(b) &&
                       e["mini-soin"] == deplacees.at("soin");
            },
            30s);
        EXPECT_TRUE(retenues) << test::lire_fichier(etats);

        // The session ends the program.
        ASSERT_EQ(::kill(appli.pid(), SIGTERM), 0);
        auto fin = appli.fin(60s);
        ASSERT_TRUE(fin) << appli.journal();
        EXPECT_EQ(*fin, 0) << appli.journal();
    }
    EXPECT_NE(json::parse(test::lire_fichier(donnees / "notes-a-part.json"), nullptr, false).value("ouvertes", json()).size(),
              0u);
    {
        test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "second.log");
        ASSERT_TRUE(appli.lance());
        const bool vues = test::attendre([] { return places().size() == 3; }, 120s);
        ASSERT_TRUE(vues) << appli.journal() << test::noms_fenetres(test::fenetres_visibles());
        EXPECT_EQ(places(), deplacees) << appli.journal();
    }
}
