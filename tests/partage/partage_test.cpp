// Screen sharing: the picker's commands as this system offers them (no picker), and the
// share grants a capture start may name.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"
#include "capture_native/etat.hpp"
#include "capture_native/session.hpp"
#include "partage/autorisations.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
using json = nlohmann::json;
using cadre::ReponseIpc;

namespace {

std::string erreur(const ReponseIpc& r)
{
    return r.sorte == ReponseIpc::Sorte::erreur ? r.erreur : "(pas une erreur)";
}

json valeur(const ReponseIpc& r)
{
    EXPECT_NE(r.sorte, ReponseIpc::Sorte::erreur) << r.erreur;
    if (r.sorte == ReponseIpc::Sorte::texte_json)
        return json::parse(r.texte_json);
    return r.valeur;
}

partage::AutorisationPartage autorisation(std::string jeton, std::uint32_t genre, partage::Monotone::time_point cree,
                                          partage::Monotone::time_point vie, bool active = false)
{
    partage::AutorisationPartage a;
    a.jeton = std::move(jeton);
    a.genre = genre;
    a.cree = cree;
    a.signe_de_vie = vie;
    a.active = active;
    return a;
}

struct ListeVidee {
    ~ListeVidee() { partage::autorisations_partage().verrouiller()->clear(); }
};

} // namespace

TEST(PartageCommandes, SansSelecteurSurCeSysteme)
{
    test::AppliEssai essai;
    essai.fenetre("main");
    essai.fenetre("partage-choix", true);
    essai.fenetre("notes");

    EXPECT_EQ(valeur(essai.appeler("main", "partage_capacites", json::object())),
              json({{"choixNatif", false}, {"fenetres", false}, {"son", false}}));
    for (const json& options : {json::object(), json(3), json(nullptr)})
        EXPECT_EQ(erreur(essai.appeler("main", "partage_choisir", json{{"options", options}})),
                  "sélecteur ZIZUZE : Windows seulement");
    EXPECT_EQ(erreur(essai.appeler("partage-choix", "partage_sources", json::object(), test::AppliEssai::propre())),
              "aucun choix en attente");
    for (const json& choix : {json(nullptr), json{{"id", "ecran:0"}, {"son", false}, {"indice", "detail"}}})
        EXPECT_EQ(valeur(essai.appeler("partage-choix", "partage_repondre", json{{"choix", choix}},
                                       test::AppliEssai::propre())),
                  json(nullptr));
    EXPECT_EQ(valeur(essai.appeler("main", "partage_fermer", json::object())), json(nullptr));
    // A missing argument is the framework's error before the caller is looked at.
    EXPECT_NE(erreur(essai.appeler("main", "partage_terminer", json::object())), "réservé à la fenêtre principale");
    essai.finir();
}

TEST(PartageCommandes, AutorisationsRetireesParJeton)
{
    ListeVidee fin;
    const auto t = partage::Monotone::now();
    const std::string j(32, 'a'), k(32, 'b');
    *partage::autorisations_partage().verrouiller() = {autorisation(j, 0, t, t), autorisation(k, 1, t, t),
                                                       autorisation(j, 0, t, t), autorisation("c", 0, t, t)};
    test::AppliEssai essai;
    essai.fenetre("main");
    EXPECT_EQ(valeur(essai.appeler("main", "partage_terminer", json{{"jeton", "inconnu"}})), json(nullptr));
    EXPECT_EQ(partage::autorisations_partage().verrouiller()->size(), 4u);
    EXPECT_EQ(valeur(essai.appeler("main", "partage_terminer", json{{"jeton", j}})), json(nullptr));
    {
        auto l = partage::autorisations_partage().verrouiller();
        ASSERT_EQ(l->size(), 2u);
        EXPECT_EQ((*l)[0].jeton, k);
        EXPECT_EQ((*l)[1].jeton, "c");
    }
    essai.finir();
}

TEST(PartageAutorisations, ReglesDeValidite)
{
    ListeVidee fin;
    const auto t = partage::Monotone::now() + 10h;
    const std::string j(32, 'j');
    struct Cas {
        const char* quoi;
        partage::AutorisationPartage a;
        bool zone;
        bool valide;
    };
    const Cas cas[] = {
        {"vivante il y a 30 s", autorisation(j, 0, t - 1h, t - 30s), false, true},
        {"muette depuis 31 s", autorisation(j, 0, t - 1h, t - 31s), false, false},
        {"muette mais active", autorisation(j, 0, t - 1h, t - 1h, true), false, true},
        {"muette sous prise en main", autorisation(j, 0, t - 1h, t - 1h), true, true},
        {"active mais de plus de 6 h", autorisation(j, 0, t - 21601s, t, true), false, false},
        {"créée dans le futur", autorisation(j, 0, t + 5s, t), false, true},
        {"jeton de 31 caractères", autorisation(std::string(31, 'j'), 0, t, t), false, false},
    };
    for (const auto& c : cas) {
        *partage::autorisations_partage().verrouiller() = {c.a};
        EXPECT_EQ(partage::autorisation_valide(c.a.jeton, c.zone, t).has_value(), c.valide) << c.quoi;
    }
    // The end of remote control refreshes grants used since it began, not older ones.
    *partage::autorisations_partage().verrouiller() = {autorisation(j, 0, t - 1h, t - 20min),
                                                       autorisation(j, 0, t - 1h, t - 40min)};
    partage::rafraichir_autorisations(t - 30min, t);
    auto l = partage::autorisations_partage().verrouiller();
    EXPECT_EQ((*l)[0].signe_de_vie, t);
    EXPECT_EQ((*l)[1].signe_de_vie, t - 40min);
}

TEST(PartageAutorisations, LaCaptureNeDemarreSurAucunJeton)
{
    ListeVidee fin;
    auto etat = std::make_shared<capture_native::EtatCaptureNative>();
    const auto t = partage::Monotone::now();
    const std::string valide(32, 'v'), sans_source(32, 's');
    *partage::autorisations_partage().verrouiller() = {autorisation(valide, 0, t, t), autorisation(sans_source, 2, t, t)};
    auto demarrer = [&](const std::string& jeton) {
        auto r = capture_native::demarrer_capture(etat, json{{"partage", jeton}, {"ecranDuControle", true}}, std::nullopt);
        return r ? std::string("démarrée") : r.error();
    };
    EXPECT_EQ(demarrer(valide), "partage : Windows seulement");
    EXPECT_EQ(demarrer(sans_source), "partage : jeton inconnu ou expiré");
    EXPECT_EQ(demarrer("inconnu"), "partage : jeton inconnu ou expiré");
}
