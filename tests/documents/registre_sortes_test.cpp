// The registry of document kinds, in a process of its own: what it refuses (a row missing a
// required part, an identifier or a label prefix taken twice, any row once a document window
// has opened), what a registered row answers, and the program's own registration failing
// as a whole when it comes too late.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "appli/sortes_documents.hpp"
#include "cadre/essai.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "coquille/labels_documents.hpp"
#include "documents/editeur.hpp"
#include "documents/sortes.hpp"
#include "documents/sortes/descriptions.hpp"

using namespace zizuze;

namespace {

bool jamais(const cadre::Application&, const std::string&)
{
    return false;
}

constexpr documents::DescriptionSorte ESSAI{
    .labels = {.sorte = "essai", .prefixe = "essai-", .travail = true},
    .rouvre_sans_chemin = true,
    .occupee = jamais,
};
// The same identifier, then the same prefix, under another kind.
constexpr documents::DescriptionSorte ESSAI_BIS{.labels = {.sorte = "essai", .prefixe = "autre-"}};
constexpr documents::DescriptionSorte PREFIXE_PRIS{.labels = {.sorte = "autre", .prefixe = "essai-"}};
constexpr documents::DescriptionSorte SANS_IDENTIFIANT{.labels = {.sorte = "", .prefixe = "x-"}};
constexpr documents::DescriptionSorte SANS_PREFIXE{.labels = {.sorte = "x"}};
// A kind with files, without its site page.
constexpr documents::DescriptionSorte FICHIERS_SANS_PAGE{
    .labels = {.sorte = "y", .prefixe = "y-"},
    .titre_par_defaut = "y",
    .refus = "pas y",
    .sans_fichier = "sans y",
    .echec = "y impossible : ",
    .ouverture = ouvreurs::pdf,
    .commande_fermer = "y_fermer",
    .liens = [](const cadre::Application&) { return std::shared_ptr<documents::LiensFichiers>(); },
};
constexpr documents::DescriptionSorte TARDIVE{.labels = {.sorte = "tardive", .prefixe = "tardive-"}};

} // namespace

TEST(RegistreSortes, RefusEtTardif)
{
    struct {
        const documents::DescriptionSorte* row;
        const char* erreur;
    } refus[] = {
        {&SANS_IDENTIFIANT, "sorte de document sans identifiant"},
        {&SANS_PREFIXE, "sorte de document « x » sans préfixe de fenêtre"},
        {&FICHIERS_SANS_PAGE, "sorte de document « y » sans page du site"},
    };
    for (const auto& r : refus) {
        auto e = documents::enregistrer_sorte(*r.row);
        ASSERT_FALSE(e) << r.erreur;
        EXPECT_EQ(e.error(), r.erreur);
    }
    EXPECT_EQ(documents::sorte_nommee("y"), nullptr) << "a refused row is not registered";

    ASSERT_TRUE(documents::enregistrer_sorte(ESSAI));
    auto bis = documents::enregistrer_sorte(ESSAI_BIS);
    ASSERT_FALSE(bis);
    EXPECT_EQ(bis.error(), "sorte de document « essai » déjà enregistrée");
    auto pris = documents::enregistrer_sorte(PREFIXE_PRIS);
    ASSERT_FALSE(pris);
    EXPECT_EQ(pris.error(), "préfixe de fenêtre « essai- » de « autre » déjà pris par « essai »");
    EXPECT_EQ(coquille::labels_de_sorte("autre-1"), nullptr);

    // The registered row answers through the base and the shell's guard.
    EXPECT_EQ(documents::sorte_de_document("essai-1"), &ESSAI);
    EXPECT_EQ(documents::sorte_du_genre("essai"), &ESSAI);
    EXPECT_EQ(documents::sorte_de_document("essai"), nullptr);
    EXPECT_TRUE(coquille::exiger_document_a_part("essai-1"));
    auto pdf = coquille::exiger_document_a_part("pdf-1");
    ASSERT_FALSE(pdf) << "no PDF kind in this program";
    EXPECT_EQ(pdf.error(), "réservé aux documents à part");

    // A document window opens: no kind registers any more, the program's own kinds neither,
    // and the program's start stops on that answer.
    test::AppliEssai essai;
    essai.fenetre("main");
    std::promise<bool> ouverte;
    essai.appli().sur_fil_principal([&] {
        ouverte.set_value(documents::ouvrir_fenetre_editeur(essai.appli(), "essai-1", "/essai", "Essai", false, false)
                              .has_value());
    });
    ASSERT_TRUE(ouverte.get_future().get());
    auto tardive = documents::enregistrer_sorte(TARDIVE);
    ASSERT_FALSE(tardive);
    EXPECT_EQ(tardive.error(), "sorte de document « tardive » enregistrée après l'ouverture d'une fenêtre");
    auto programme = appli::brancher_sortes_documents();
    ASSERT_FALSE(programme);
    EXPECT_EQ(programme.error(), "sorte de document « pdf » enregistrée après l'ouverture d'une fenêtre");
    EXPECT_EQ(documents::sorte_nommee("pdf"), nullptr);
    EXPECT_EQ(appli::brancher_sortes_documents(), programme) << "the answer of the first call";
}
