// The pilot's gestures as the page sends them, the guard's decisions, the banner's place and
// texts, and the screen chosen for a shared surface or a native region.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "controle/ecrans.hpp"
#include "controle/entree.hpp"
#include "controle/fenetres.hpp"
#include "controle/session.hpp"

using namespace zizuze::controle;
using json = nlohmann::json;
using namespace std::chrono_literals;

TEST(EntreePilote, ObjetsRefusesEtAcceptes)
{
    struct Cas {
        json e;
        bool accepte;
    };
    const Cas cas[] = {
        {{{"type", "souris"}, {"x", 0.5}, {"y", 2}}, true},
        {{{"type", "souris"}, {"x", "0.5"}, {"y", 0}}, false},
        {{{"type", "souris"}, {"x", 0.5}}, false},
        {{{"type", "bouton"}, {"bouton", "gauche"}, {"etat", "bas"}}, true},
        {{{"type", "bouton"}, {"bouton", "gauche"}, {"etat", "enfonce"}}, false},
        {{{"type", "bouton"}, {"bouton", "quatrieme"}, {"etat", "bas"}}, false},
        {{{"type", "molette"}, {"v", 0.4}, {"h", -0.7}}, false}, // both truncate to 0
        {{{"type", "molette"}, {"v", "x"}, {"h", -1.7}}, true},
        {{{"type", "touche"}, {"code", "f12"}, {"etat", "haut"}}, true},
        {{{"type", "touche"}, {"code", "f13"}, {"etat", "haut"}}, false},
        {{{"type", "touche"}, {"code", "Entree"}, {"etat", "bas"}}, false},
        {{{"type", "touche_car"}, {"car", ""}, {"etat", "bas"}}, false},
        {{{"type", "touche_car"}, {"car", "\x7f"}, {"etat", "bas"}}, false},
        {{{"type", "touche_car"}, {"car", "éa"}, {"etat", "bas"}}, true},
        {{{"type", "texte"}, {"texte", "\r\x01"}}, false},
        {{{"type", "texte"}, {"texte", 3}}, false},
        {{{"type", "sas"}}, true},
        {{{"type", "clavier"}}, false},
        {json::array(), false},
    };
    for (const auto& c : cas) {
        auto r = lire_entree(c.e);
        EXPECT_EQ(r.has_value(), c.accepte) << c.e.dump();
        if (!r) {
            EXPECT_EQ(r.error(), "entrée refusée");
        }
    }
    auto s = std::get<geste::Souris>(*lire_entree({{"type", "souris"}, {"x", -3}, {"y", 2}}));
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 1);
    auto m = std::get<geste::Molette>(*lire_entree({{"type", "molette"}, {"v", 99}, {"h", -1.7}}));
    EXPECT_EQ(m.v, 30);
    EXPECT_EQ(m.h, -1);
    EXPECT_EQ(std::get<geste::ToucheCar>(*lire_entree({{"type", "touche_car"}, {"car", "éa"}, {"etat", "bas"}})).car,
              U'é');
}

TEST(EntreePilote, TexteFiltreEtCoupe)
{
    EXPECT_EQ(decouper_texte_entree("a\tb\r\nc\u2028d\u0085e"), U"a\tb\ncde");
    std::string long_texte(2500, 'x');
    long_texte.insert(10, "\x01\x02\x03");
    EXPECT_EQ(decouper_texte_entree(long_texte), std::u32string(2000, U'x'));
}

namespace {
struct Machine {
    bool sur_bandeau = false;
    bool sur_fenetre = false;
    bool active = false;
    QuestionsGarde questions(Monotone::time_point t)
    {
        return QuestionsGarde{[this] { return sur_bandeau; }, [this] { return sur_fenetre; },
                              [this] { return active; }, t};
    }
};
EntreePilote entree(const json& j) { return *lire_entree(j); }
json touche(const char* code, bool bas) { return {{"type", "touche"}, {"code", code}, {"etat", bas ? "bas" : "haut"}}; }
json car(const char* c) { return {{"type", "touche_car"}, {"car", c}, {"etat", "bas"}}; }
json bouton(bool bas) { return {{"type", "bouton"}, {"bouton", "gauche"}, {"etat", bas ? "bas" : "haut"}}; }
} // namespace

TEST(GardeEntree, ClicJeteSurNosFenetresEtSonRelachementAussi)
{
    GardeEntree g;
    Machine m;
    auto t = Monotone::now();
    m.sur_fenetre = true;
    EXPECT_FALSE(garde_entree(g, entree(bouton(true)), m.questions(t)));
    m.sur_fenetre = false; // the pointer moved away before the release
    EXPECT_FALSE(garde_entree(g, entree(bouton(false)), m.questions(t)));
    EXPECT_TRUE(garde_entree(g, entree(bouton(true)), m.questions(t)));
    EXPECT_TRUE(garde_entree(g, entree(bouton(false)), m.questions(t)));
    m.sur_fenetre = true;
    EXPECT_FALSE(garde_entree(g, entree({{"type", "molette"}, {"v", 1}}), m.questions(t)));
    EXPECT_TRUE(garde_entree(g, entree({{"type", "souris"}, {"x", 0}, {"y", 0}}), m.questions(t)));
    // With the banner guard only the banner counts.
    g.garde = Garde::Bandeau;
    EXPECT_TRUE(garde_entree(g, entree(bouton(true)), m.questions(t)));
    m.sur_bandeau = true;
    EXPECT_FALSE(garde_entree(g, entree(bouton(true)), m.questions(t)));
}

TEST(GardeEntree, ClavierSelonLaGarde)
{
    Machine m;
    auto t = Monotone::now();
    {
        GardeEntree g; // Complete
        m.active = true;
        EXPECT_FALSE(garde_entree(g, entree(touche("maj", true)), m.questions(t)));
        EXPECT_FALSE(garde_entree(g, entree(car("a")), m.questions(t)));
        m.active = false;
        EXPECT_TRUE(garde_entree(g, entree(touche("ctrl", true)), m.questions(t)));
        EXPECT_TRUE(garde_entree(g, entree(touche("ctrl", false)), m.questions(t)));
        // Right after ctrl was let go, even with another program in front.
        EXPECT_FALSE(garde_entree(g, entree(car("a")), m.questions(t + 100ms)));
        EXPECT_FALSE(garde_entree(g, entree(touche("entree", true)), m.questions(t + 349ms)));
        EXPECT_TRUE(garde_entree(g, entree(car("a")), m.questions(t + 350ms)));
        EXPECT_TRUE(garde_entree(g, entree({{"type", "touche_car"}, {"car", "a"}, {"etat", "haut"}}),
                                 m.questions(t + 100ms)));
    }
    {
        GardeEntree g;
        g.garde = Garde::Bandeau;
        m.active = true;
        EXPECT_TRUE(garde_entree(g, entree(car("q")), m.questions(t)));
        EXPECT_TRUE(garde_entree(g, entree(touche("ctrl", true)), m.questions(t)));
        EXPECT_FALSE(garde_entree(g, entree(car("q")), m.questions(t)));
        EXPECT_FALSE(garde_entree(g, entree(car("Q")), m.questions(t)));
        EXPECT_FALSE(garde_entree(g, entree({{"type", "texte"}, {"texte", "ok w"}}), m.questions(t)));
        EXPECT_FALSE(garde_entree(g, entree(touche("tab", true)), m.questions(t)));
        EXPECT_TRUE(garde_entree(g, entree(car("z")), m.questions(t)));
        m.active = false;
        EXPECT_TRUE(garde_entree(g, entree(car("q")), m.questions(t)));
        m.active = true;
        EXPECT_TRUE(garde_entree(g, entree(touche("f2", true)), m.questions(t)));
        EXPECT_TRUE(garde_entree(g, entree(touche("windows", true)), m.questions(t)));
        EXPECT_FALSE(garde_entree(g, entree(touche("f2", true)), m.questions(t)));
    }
}

TEST(Bandeau, PlaceEtTextes)
{
    EXPECT_EQ(banniere(Rect{100, 50, 300, 900}, 2), (Rect{100, 70, 300, 112}));
    for (double s : {0.0, -1.0, std::nan("")})
        EXPECT_EQ(banniere(Rect{-1920, 0, 1920, 1080}, s), (Rect{-1280, 10, 640, 56}));
    EXPECT_EQ(banniere(Rect{0, 0, 1920, 30}, 1), (Rect{640, 10, 640, 30}));

    json textes{{"texte", "Marie\u2028 contrôle\tvotre écran\n"}, {"arreter", 3}};
    EXPECT_EQ(texte_de_cadre(textes, "texte", 120), "Marie contrôlevotre écran");
    EXPECT_EQ(texte_de_cadre(textes, "arreter", 30), "");
    EXPECT_EQ(texte_de_cadre(json("texte"), "texte", 30), "");
    EXPECT_EQ(texte_de_cadre(json{{"texte", std::string(200, 'e')}}, "texte", 120), std::string(120, 'e'));
    EXPECT_EQ(texte_de_cadre(json{{"texte", "\x01\x02" "éééé"}}, "texte", 2), "éé");
    EXPECT_EQ(texte_rect(Rect{-1920, 0, 1920, 1080}), "Rect { x: -1920, y: 0, l: 1920, h: 1080 }");
}

namespace {
ListeEcrans deux_ecrans(Rect a, Rect b, double echelle_b = 1)
{
    return ListeEcrans{{Ecran{a, 1}, Ecran{b, echelle_b}}, {"A", "B"}};
}
std::optional<Rect> sans_bornes(std::uint32_t) { return std::nullopt; }
} // namespace

TEST(Ecrans, SurfaceDeLaPage)
{
    auto une = ListeEcrans{{Ecran{Rect{0, 0, 1920, 1080}, 1}}, {"A"}};
    CibleEcran c;
    c.etiquette = "fenêtre quelconque";
    c.largeur = 10;
    c.hauteur = 10;
    EXPECT_EQ(choisir_ecran_partage(c, une, sans_bornes)->rect, (Rect{0, 0, 1920, 1080}));
    c.surface = "window";
    EXPECT_FALSE(choisir_ecran_partage(c, une, sans_bornes));

    auto jumeaux = deux_ecrans(Rect{0, 0, 1920, 1080}, Rect{1920, 0, 1920, 1080});
    CibleEcran j;
    j.surface = "monitor";
    j.largeur = 1920;
    j.hauteur = 1080;
    EXPECT_FALSE(choisir_ecran_partage(j, jumeaux, sans_bornes)); // two size matches
    j.largeur = 1280;
    j.hauteur = 720;
    EXPECT_FALSE(choisir_ecran_partage(j, jumeaux, sans_bornes)); // two ratio matches

    auto mixte = deux_ecrans(Rect{0, 0, 1920, 1080}, Rect{3840, 0, 1920, 1200}, 2);
    CibleEcran m;
    m.etiquette = "screen:7:0";
    m.largeur = 1920;
    m.hauteur = 1200;
    auto bornes = [](std::uint32_t id) -> std::optional<Rect> {
        if (id == 7)
            return Rect{1920, 0, 960, 600};
        return std::nullopt;
    };
    auto e = choisir_ecran_partage(m, mixte, bornes);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->rect, (Rect{3840, 0, 1920, 1200}));
    EXPECT_EQ(e->echelle, 2);
    // The id's screen has another shape: the size and ratio rules decide.
    m.largeur = 1920;
    m.hauteur = 1080;
    EXPECT_EQ(choisir_ecran_partage(m, mixte, bornes)->rect, (Rect{0, 0, 1920, 1080}));
    m.etiquette = "screen:abc:0";
    m.largeur = m.hauteur = 0;
    EXPECT_FALSE(choisir_ecran_partage(m, mixte, bornes));
}

TEST(Ecrans, RegionNativeEtVignette)
{
    std::vector<Ecran> e{Ecran{Rect{-1920, 0, 1920, 1080}, 1}, Ecran{Rect{0, 0, 2560, 1440}, 2}};
    auto r = choisir_ecran_capture(json{{"x", -1920}, {"y", 0}, {"largeur", 1920}, {"hauteur", 1080}}, e);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rect, (Rect{-1920, 0, 1920, 1080}));
    // Straddling both: the screen holding the centre gives the scale.
    r = choisir_ecran_capture(json{{"x", -100}, {"y", 10}, {"largeur", 400}, {"hauteur", 300}}, e);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->echelle, 2);
    EXPECT_EQ(r->rect, (Rect{-100, 10, 400, 300}));
    for (const json& mauvais : {json{{"x", 0}, {"y", 0}, {"largeur", 0}, {"hauteur", 10}},
                                json{{"x", 0}, {"y", 0}, {"largeur", 20000}, {"hauteur", 10}},
                                json{{"x", 0.5}, {"y", 0}, {"largeur", 10}, {"hauteur", 10}},
                                json{{"x", 9000}, {"y", 0}, {"largeur", 10}, {"hauteur", 10}}})
        EXPECT_FALSE(choisir_ecran_capture(mauvais, e)) << mauvais.dump();

    json v = json::array();
    for (int i = 0; i < 431; ++i)
        v.push_back(300);
    EXPECT_TRUE(lire_cible(json{{"vignette", v}}).vignette.empty());
    v.push_back(-4);
    auto c = lire_cible(json{{"vignette", v}, {"surface", std::string(130, 's')}, {"largeur", 1920.7}});
    ASSERT_EQ(c.vignette.size(), VIGNETTE_OCTETS);
    EXPECT_EQ(c.vignette[0], 255);
    EXPECT_EQ(c.vignette[431], 0);
    EXPECT_EQ(c.surface.size(), 120u);
    EXPECT_EQ(c.largeur, 1920u);
}
