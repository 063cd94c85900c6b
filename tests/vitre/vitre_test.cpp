// What the main page sends to the overlay is checked and rebuilt before any page sees it;
// the banner sits centred at the top of the shared screen.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"
#include "vitre/etat.hpp"
#include "vitre/messages.hpp"
#include "vitre/vitre.hpp"

using namespace zizuze;
using json = nlohmann::json;

namespace {

json trait(json changements)
{
    json m = {{"type", "trait"}, {"id", "a"}, {"outil", "crayon"}, {"couleur", "#12ab9F"}, {"points", {{0.5, 0.5}}}};
    if (changements.is_object())
        m.update(changements);
    return m;
}

} // namespace

TEST(VitreMessages, ChaqueChampEstVerifie)
{
    struct Cas {
        const char* quoi;
        json message;
        bool accepte;
    };
    const Cas cas[] = {
        {"efface", {{"type", "efface"}, {"en_trop", 1}}, true},
        {"type inconnu", {{"type", "gomme"}}, false},
        {"pas un objet", json::array({1}), false},
        {"trait simple", trait({}), true},
        {"id de 40", trait({{"id", std::string(40, 'x')}}), true},
        {"id de 41", trait({{"id", std::string(41, 'x')}}), false},
        {"id mêlé", trait({{"id", "Ab-9_:!z"}}), true},
        {"id avec espace", trait({{"id", "a b"}}), false},
        {"id accentué", trait({{"id", "é"}}), false},
        {"id vide", trait({{"id", ""}}), false},
        {"outil inconnu", trait({{"outil", "stylo"}}), false},
        {"couleur non hexadécimale", trait({{"couleur", "#12ab9G"}}), false},
        {"couleur à sept chiffres", trait({{"couleur", "#12ab9F0"}}), false},
        {"couleur sans dièse", trait({{"couleur", "112ab9F"}}), false},
        {"aucun point valable", trait({{"points", {{"x", 1}, {1}, json::object()}}}), false},
        {"points pas un tableau", trait({{"points", "0,0"}}), false},
    };
    for (const auto& c : cas)
        EXPECT_EQ(vitre::message_verifie(c.message).has_value(), c.accepte) << c.quoi;
}

TEST(VitreMessages, LesPointsSontBornesEtLimitesAuxSoixanteQuatrePremiers)
{
    json points = json::array();
    points.push_back({-0.5, 2.0});
    points.push_back({"x", 0.1});
    for (int i = 0; i < 98; ++i)
        points.push_back({0.25, 0.75, 9});
    auto m = vitre::message_verifie(trait({{"points", points}}));
    ASSERT_TRUE(m);
    // 64 looked at, one of them unreadable.
    ASSERT_EQ((*m)["points"].size(), 63u);
    EXPECT_EQ((*m)["points"][0], json({0.0, 1.0}));
    EXPECT_EQ((*m)["points"][1], json({0.25, 0.75}));
    EXPECT_EQ(m->size(), 6u) << m->dump();
}

TEST(VitreMessages, UneEpingleDeLaserNeTientPas)
{
    EXPECT_EQ((*vitre::message_verifie(trait({{"epingle", true}})))["epingle"], true);
    EXPECT_EQ((*vitre::message_verifie(trait({{"epingle", true}, {"outil", "laser"}})))["epingle"], false);
    EXPECT_EQ((*vitre::message_verifie(trait({{"epingle", 1}})))["epingle"], false);
    EXPECT_EQ((*vitre::message_verifie(trait({})))["epingle"], false);
}

TEST(VitreMessages, TextesDuBandeau)
{
    const std::string long_texte(130, 'a');
    auto t = vitre::textes_bandeau(
        {{"texte", "Léa\n dessine\u2028 ici\x7f"}, {"effacer", long_texte}, {"arreter", 42}});
    EXPECT_EQ(t["texte"], "Léa dessine ici");
    EXPECT_EQ(t["effacer"], std::string(30, 'a'));
    EXPECT_EQ(t["arreter"], "");
    EXPECT_EQ(vitre::textes_bandeau(nullptr), json({{"texte", ""}, {"effacer", ""}, {"arreter", ""}}));
}

TEST(VitreBandeau, CentreEnHautDeLEcran)
{
    EXPECT_EQ(vitre::rectangle_bandeau({0, 0, 1920, 1080}, 1), (controle::Rect{680, 10, 560, 52}));
    EXPECT_EQ(vitre::rectangle_bandeau({-1920, 0, 1920, 1080}, 1.5), (controle::Rect{-1920 + 540, 15, 840, 78}));
    // Narrower than the banner: the screen's width.
    EXPECT_EQ(vitre::rectangle_bandeau({100, 50, 400, 300}, 1), (controle::Rect{100, 60, 400, 52}));
    // Halves round away from zero.
    EXPECT_EQ(vitre::rectangle_bandeau({0, 0, 2000, 1000}, 1.25), (controle::Rect{650, 13, 700, 65}));
}

TEST(VitreCommandes, OverlayFerme)
{
    test::ReglagesEssai reglages;
    reglages.constructeur = [](cadre::Constructeur& c) { c.gerer<vitre::EtatVitre>(); };
    test::AppliEssai essai(std::move(reglages));
    essai.fenetre("main");
    essai.fenetre("vitre-bandeau", true);
    auto erreur = [](const cadre::ReponseIpc& r) {
        return r.sorte == cadre::ReponseIpc::Sorte::erreur ? r.erreur : std::string("(pas une erreur)");
    };
    EXPECT_EQ(erreur(essai.appeler("vitre-bandeau", "vitre_bandeau_action", json{{"action", "gomme"}},
                                   test::AppliEssai::propre())),
              "action inconnue");
    EXPECT_EQ(essai.appeler("vitre-bandeau", "vitre_bandeau_action", json{{"action", "efface"}}, test::AppliEssai::propre())
                  .sorte,
              cadre::ReponseIpc::Sorte::valeur);
    // Closed: strokes are checked, then dropped; the main page hears it is closed.
    EXPECT_EQ(erreur(essai.appeler("main", "vitre_dessiner", json{{"message", {{"type", "gomme"}}}})), "message refusé");
    EXPECT_EQ(essai.appeler("main", "vitre_dessiner", json{{"message", {{"type", "efface"}}}}).valeur, json(nullptr));
    EXPECT_EQ(essai.appeler("main", "vitre_vivant", json::object()).valeur, json(false));
    essai.finir();
}
