// The start-up check of the interfaces the modules expect from those above them.
#include "cadre/interfaces.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace cadre = zizuze::cadre;

namespace {

// Expected from static initialisation on, as a module's file does it.
const cadre::InterfaceAttendue crochets{"essai::Crochets"};
const cadre::InterfaceAttendue lecteur{"essai::Lecteur"};

// The test's own lines (the modules linked into this binary expect theirs too).
std::vector<std::string> lignes_essai()
{
    auto l = cadre::interfaces_incompletes();
    std::erase_if(l, [](const std::string& x) { return !x.starts_with("essai::"); });
    return l;
}

} // namespace

TEST(Interfaces, UnePieceRequiseManquanteArreteLeDemarrage)
{
    EXPECT_EQ(lignes_essai(), (std::vector<std::string>{"essai::Crochets : jamais remise", "essai::Lecteur : jamais remise"}));
    auto v = cadre::verifier_interfaces();
    ASSERT_FALSE(v);
    EXPECT_TRUE(v.error().starts_with("branchements incomplets au démarrage :\n")) << v.error();
    EXPECT_NE(v.error().find("\n  essai::Crochets : jamais remise"), std::string::npos) << v.error();

    cadre::interface_remise("essai::Crochets", {{"creer", true}, {"creer_icone", false}, {"ouvrir", false}});
    cadre::interface_remise("essai::Lecteur", {{"lire", false}});
    EXPECT_EQ(lignes_essai(), (std::vector<std::string>{"essai::Crochets : creer_icone, ouvrir manquants",
                                                        "essai::Lecteur : lire manquant"}));
    v = cadre::verifier_interfaces();
    ASSERT_FALSE(v);
    EXPECT_NE(v.error().find("\n  essai::Lecteur : lire manquant"), std::string::npos) << v.error();

    // Handed over again, whole: the last handing tells.
    cadre::interface_remise("essai::Lecteur", {{"lire", true}});
    cadre::interface_remise("essai::Crochets", {{"creer", true}, {"creer_icone", true}, {"ouvrir", true}});
    EXPECT_TRUE(lignes_essai().empty());
}

// With every expected interface handed over whole, start-up goes on.
TEST(Interfaces, ToutesRemisesLeDemarrageContinue)
{
    for (auto l : cadre::interfaces_incompletes())
        cadre::interface_remise(l.substr(0, l.find(" : ")), {});
    EXPECT_TRUE(cadre::verifier_interfaces());
}
