// The main page is told of a change through the running application: a valid event name
// reaches the window "main"; a refused name reaches nothing.
#include "mediatheque/mod/commandes.hpp"

#include "../../cadre/essai.hpp"

#include <gtest/gtest.h>

using namespace zizuze;

TEST(PagePrevenir, EvenementVersLaFenetrePrincipaleSeulementAvecUnNomValide)
{
    test::AppliEssai essai;
    essai.fenetre("main");
    auto scripts = [&] {
        essai.moteur().sur_boucle([] {});
        return essai.moteur().fenetre("main")->scripts;
    };
    const auto avant = scripts().size();
    mediatheque::page_prevenir(essai.appli(), "mediatheque taches"); // a space: refused
    EXPECT_EQ(scripts().size(), avant);
    mediatheque::page_prevenir(essai.appli(), "mediatheque-taches");
    const auto apres = scripts();
    ASSERT_EQ(apres.size(), avant + 1);
    EXPECT_NE(apres.back().find("mediatheque-taches"), std::string::npos) << apres.back();
    // Through the context's slot, as the track tasks will call it.
    mediatheque::ContexteMediatheque c(std::nullopt);
    *c.rappel.verrouiller() = mediatheque::RappelPages(
        [&](const std::string& n) { mediatheque::page_prevenir(essai.appli(), n); });
    mediatheque::pages_prevenir(c, "mediatheque-taches");
    EXPECT_EQ(scripts().size(), avant + 2);
    essai.finir();
}
