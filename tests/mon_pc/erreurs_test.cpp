// A guard refusal answered by the phone's service: the same code for the page, the system's
// text kept.
#include <gtest/gtest.h>

#include "mon_pc/erreurs.hpp"

using namespace zizuze;

TEST(MonPcErreurs, RefusDeLaGardeMemeCode)
{
    using G = dossiers_gardes::Erreur;
    const std::pair<G::Sorte, const char*> cas[] = {
        {G::Sorte::introuvable, "introuvable"},
        {G::Sorte::interdit, "interdit"},
        {G::Sorte::dossier, "dossier"},
        {G::Sorte::disque, "disque"},
    };
    for (const auto& [sorte, code] : cas) {
        EXPECT_EQ(dossiers_gardes::code_erreur(G::de(sorte)), code);
        // As the service's functions hand a guard result on.
        const mon_pc::ResultatMonPc<int> r = dossiers_gardes::Resultat<int>(std::unexpected(G::de(sorte)));
        ASSERT_FALSE(r);
        EXPECT_EQ(mon_pc::code_erreur_mon_pc(r.error()), code);
    }
    const mon_pc::ErreurMonPc e = G::disque("No space left on device");
    EXPECT_EQ(e.sorte, mon_pc::ErreurMonPc::Sorte::disque);
    EXPECT_EQ(e.texte, "No space left on device");
}
