// The native notification commands, as the messaging pages call them.
#include <gtest/gtest.h>

#include <future>

#include "../cadre/essai.hpp"
#include "appli/aiguilleur.hpp"

using namespace zizuze;

namespace {

std::string reponse(const cadre::ReponseIpc& r)
{
    return r.sorte == cadre::ReponseIpc::Sorte::erreur ? "erreur : " + r.erreur : r.valeur.dump();
}

} // namespace

TEST(Notifications, RefusEtArguments)
{
    test::AppliEssai essai;
    essai.fenetre("main");
    const std::string windows = "erreur : notifications natives : Windows seulement";
    struct Cas {
        std::string commande;
        nlohmann::json corps;
        std::string attendu; // a prefix of the answer
    } cas[] = {
        {"notif_afficher", {{"titre", "Léa"}, {"corps", "Bonjour"}}, windows},
        {"notif_afficher",
         {{"titre", "Léa"}, {"corps", "Bonjour"}, {"conversationId", nullptr}, {"messageId", "m1"}, {"son", true}},
         windows},
        // Argument errors come first.
        {"notif_afficher", {{"titre", "Léa"}}, "erreur : commande notif_afficher : argument requis absent : corps"},
        {"notif_afficher", {{"titre", "Léa"}, {"corps", 3}}, "erreur : commande notif_afficher : argument « corps » invalide"},
        {"notif_afficher", {{"titre", "Léa"}, {"corps", "x"}, {"son", "oui"}},
         "erreur : commande notif_afficher : argument « son » invalide"},
        {"notif_retirer", {{"conversationId", "c1"}}, windows},
        {"notif_retirer", nlohmann::json::object(), "erreur : commande notif_retirer : argument requis absent"},
        {"notif_fenetre_devant", nlohmann::json::object(), "null"},
    };
    for (const auto& c : cas) {
        auto r = reponse(essai.appeler("main", c.commande, c.corps));
        EXPECT_TRUE(r.starts_with(c.attendu)) << c.commande << " " << c.corps.dump() << " -> " << r;
    }
}

TEST(Notifications, AiguilleurSansControleDeFenetre)
{
    // Not in the permission manifest: only the dispatcher itself can be asked.
    test::AppliEssai essai;
    std::promise<cadre::ReponseIpc> promesse;
    auto futur = promesse.get_future();
    cadre::Appel appel{essai.appli(), {}, cadre::Repondeur([&](cadre::ReponseIpc r) { promesse.set_value(r); }), {}};
    appel.requete.commande = "notif_groupes_affiches";
    ASSERT_TRUE(appli::aiguilleur_commandes(std::move(appel)));
    EXPECT_EQ(reponse(futur.get()), "erreur : notifications natives : Windows seulement");

    // No window check of its own: any label gets null.
    std::promise<cadre::ReponseIpc> p2;
    auto f2 = p2.get_future();
    cadre::Appel devant{essai.appli(), {}, cadre::Repondeur([&](cadre::ReponseIpc r) { p2.set_value(r); }), {}};
    devant.requete.commande = "notif_fenetre_devant";
    devant.requete.fenetre = "pdf-1";
    ASSERT_TRUE(appli::aiguilleur_commandes(std::move(devant)));
    EXPECT_EQ(reponse(f2.get()), "null");
}
