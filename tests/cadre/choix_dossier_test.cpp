// The folder picker the modules share: the dialog it asks for and what each answer gives.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cadre/choix_dossier.hpp"
#include "essai.hpp"

using namespace zizuze;

TEST(ChoixDossier, DemandeEtReponses)
{
    test::AppliEssai essai;
    struct Cas {
        bool accepte;
        std::vector<std::string> chemins;
        std::optional<std::string> attendu;
    };
    const Cas cas[] = {
        {false, {}, std::nullopt},
        {false, {"/laisse"}, std::nullopt}, // closed: what the backend left behind is no choice
        {true, {}, std::nullopt},
        {true, {"/a", "/b"}, "/a"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.chemins.empty() ? std::string() : c.chemins.front());
        essai.moteur().repondre_dialogues([&](const cadre::DemandeDialogue&) {
            return cadre::ReponseDialogue{c.accepte, c.chemins};
        });
        auto r = cadre::choisir_dossier(essai.appli(), "main", "/depart");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, c.attendu);
    }
    (void)cadre::choisir_dossier(essai.appli(), "");
    const auto demandes = essai.moteur().dialogues();
    ASSERT_EQ(demandes.size(), std::size(cas) + 1);
    for (std::size_t i = 0; i < demandes.size(); ++i) {
        const auto& d = demandes[i];
        EXPECT_EQ(d.sorte, cadre::DemandeDialogue::Sorte::ouvrir);
        EXPECT_TRUE(d.dossiers);
        EXPECT_FALSE(d.multiple);
        EXPECT_EQ(d.fenetre, i < std::size(cas) ? "main" : "");
        EXPECT_EQ(d.dossier_depart, i < std::size(cas) ? "/depart" : "");
    }
}
