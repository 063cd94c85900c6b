// The player's upkeep thread: started once with its conversions, it stops a conversion that
// ran too far ahead of the page within one period.
#include <gtest/gtest.h>

#include <atomic>

#include "lecteur/etat.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;

namespace {

struct TableEssai final : coquille::TableConversions {
    std::atomic<int> purges{0};
    std::atomic<bool> arretee{false};
    void purger() override { ++purges; }
    std::size_t nombre() const override { return 2; }
    bool en_cours(std::size_t) override { return true; }
    std::optional<std::uint64_t> morceaux_prets(std::size_t i) override { return i == 0 ? 70 : 30; }
    std::uint64_t dernier_demande(std::size_t) const override { return 5; }
    void arreter(std::size_t i) override
    {
        EXPECT_EQ(i, 0u);
        arretee = true;
    }
};

} // namespace

TEST(LecteurEntretien, ConversionsFaitesUneFoisEtSurveillees)
{
    test::EnvironnementIsole env;
    auto lecteur = std::make_shared<lecteur::Lecteur>();
    lecteur->donnees_essai = env.donnees() / "com.brenza.desktop";
    auto table = std::make_shared<TableEssai>();
    int faites = 0;
    std::optional<std::filesystem::path> dossier_recu;
    // The conversions are opaque here: a stand-in pointer the upkeep only hands back.
    lecteur::FabriqueConversions f{
        [&](const std::optional<std::filesystem::path>& d) {
            ++faites;
            dossier_recu = d;
            return std::shared_ptr<lecteur::Conversions>(table, reinterpret_cast<lecteur::Conversions*>(table.get()));
        },
        [table](lecteur::Conversions&, const std::function<void(coquille::TableConversions&)>& passe) { passe(*table); }};
    auto a = lecteur::conversions_du_lecteur_creer(lecteur, f);
    auto b = lecteur::conversions_du_lecteur_creer(lecteur, f);
    EXPECT_EQ(a, b);
    EXPECT_EQ(faites, 1);
    EXPECT_EQ(dossier_recu, env.donnees() / "com.brenza.desktop" / "lecture");
    EXPECT_TRUE(test::attendre([&] { return table->arretee.load(); }, 10s));
    EXPECT_GE(table->purges.load(), 1);
}
