// Task control, the entry copy loop and the receiver protocol.
#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/compression/decompression.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace zizuze::archives;

namespace {

struct Journal final : RecepteurEntrees {
    bool veut = true;
    std::vector<std::size_t> morceaux;
    int commences = 0, finis = 0;
    std::optional<ErreurArchive> issue;
    std::expected<bool, ErreurArchive> commencer_entree(const EntreeArchive&) override {
        ++commences;
        return veut;
    }
    Resultat ecrire_donnees(std::span<const std::uint8_t> o) override {
        morceaux.push_back(o.size());
        return {};
    }
    Resultat finir_entree(const EntreeArchive&, const Resultat& r) override {
        ++finis;
        if (!r) issue = r.error();
        return {};
    }
};

// Fills every read as far as asked; fails once with an interrupted error first when asked.
struct Source final : Lecteur {
    std::size_t reste;
    bool interrompre_une_fois = false;
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (interrompre_une_fois) {
            interrompre_une_fois = false;
            return std::unexpected(ErreurEs::simple(GenreEs::Interrompu, "signal"));
        }
        std::size_t k = std::min(reste, t.size());
        reste -= k;
        return k;
    }
};

} // namespace

TEST(Copie, MorceauxDe256KioEtCompteurs) {
    EntreeArchive e;
    e.chemin = "a/b";
    Source s;
    s.reste = 600000;
    s.interrompre_une_fois = true;
    Journal j;
    ControleTache c;
    ASSERT_TRUE(copier_entree(e, s, j, c));
    EXPECT_EQ(j.morceaux, (std::vector<std::size_t>{262144, 262144, 75712}));
    EXPECT_EQ(c.octets_faits.load(), 600000u);
    EXPECT_EQ(c.entrees_faites.load(), 1u);
    EXPECT_EQ(c.lire_nom_courant(), "a/b");
    EXPECT_EQ(j.finis, 1);

    Journal vide;
    LecteurVide rien;
    ASSERT_TRUE(copier_entree(e, rien, vide, c));
    EXPECT_TRUE(vide.morceaux.empty());
    EXPECT_EQ(vide.finis, 1);

    Journal refuse;
    refuse.veut = false;
    ControleTache c2;
    ASSERT_TRUE(copier_entree(e, rien, refuse, c2));
    EXPECT_EQ(refuse.finis, 0);
    EXPECT_EQ(c2.entrees_faites.load(), 0u);
    EXPECT_EQ(c2.lire_nom_courant(), "");
}

TEST(Copie, AnnulationPendantLaPause) {
    EntreeArchive e;
    Source s;
    s.reste = 10;
    Journal j;
    ControleTache c;
    c.en_pause = true;
    std::thread annuleur([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        c.annule = true;
    });
    auto debut = std::chrono::steady_clock::now();
    auto r = copier_entree(e, s, j, c);
    annuleur.join();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().est<Annule>());
    ASSERT_TRUE(j.issue);
    EXPECT_TRUE(j.issue->est<Annule>());
    EXPECT_EQ(c.entrees_faites.load(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - debut, std::chrono::seconds(5));
}

TEST(Copie, DecompresseurParDefautEstGzip) {
    Source s;
    s.reste = 0;
    auto d = ouvrir_decompresseur(7, s);
    ASSERT_TRUE(d);
    std::uint8_t t[8];
    auto r = (*d)->lire(t);
    ASSERT_FALSE(r);  // an empty source is not a whole gzip member
    EXPECT_TRUE(erreur_archive_depuis_es(r.error()).est<Tronquee>());
}

#include "archives_coeur/base/rappels.hpp"

TEST(Rappels, Entree7z) {
    std::vector<EntreeArchive> entrees(3);
    for (std::uint64_t i = 0; i < 3; ++i) entrees[i].index = i;
    Journal j;
    ControleTache ctl;
    ContexteBloc7z c;
    c.entrees = &entrees;
    c.selectionne = [](std::uint64_t i) { return i != 1; };
    c.recepteur = &j;
    c.controle = &ctl;
    for (std::uint64_t i = 0; i < 4; ++i) {
        Source s;
        s.reste = 1000;
        auto r = rappel_entree_7z(c, i, s);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, Suite7z::Continuer);
        EXPECT_EQ(s.reste, 0u);  // read to its end, wanted or not
    }
    EXPECT_EQ(c.livres, (std::set<std::uint64_t>{0, 2}));
    EXPECT_EQ(ctl.octets_faits.load(), 2000u);
}
