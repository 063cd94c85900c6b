// The shell's update switch and the messaging window reopened from a side document.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "../cadre/essai.hpp"
#include "appli/sortes_documents.hpp"
#include "cadre/aiguillage.hpp"
#include "demarrage/branchements.hpp"
#include "demarrage/commandes.hpp"
#include "demarrage/principale.hpp"
#include "documents/etat.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "hors_ligne/etat.hpp"

using namespace zizuze;

namespace {

// The document kinds as the program registers them at start.
[[maybe_unused]] const bool sortes_branchees = appli::brancher_sortes_documents().has_value();

constexpr cadre::LigneCommande TABLE_COMMANDES[] = {
    {"maj_regler_auto", cadre::Mode::synchrone, demarrage::maj_regler_auto},
    {"maj_telecharger", cadre::Mode::synchrone, demarrage::maj_telecharger},
    {"messagerie_rouvrir", cadre::Mode::synchrone, demarrage::messagerie_rouvrir},
};

test::ReglagesEssai avec_table_commandes()
{
    // The hooks the program fills at start: the main window is rebuilt through them.
    demarrage::brancher_modules();
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) {
        c.gerer<hors_ligne::HorsLigne>();
        c.gestionnaire_ipc([](cadre::Appel&& a) { return cadre::aiguiller(TABLE_COMMANDES, std::move(a)); });
    };
    return r;
}
} // namespace

TEST(Commandes, MajReglerAutoEcritLeChoix)
{
    test::AppliEssai essai(avec_table_commandes());
    essai.fenetre("main");
    essai.fenetre("question");
    auto fichier = essai.env().donnees() / "com.brenza.desktop" / "maj-auto.txt";
    // Other windows are refused (by the access table first, by the command's guard after).
    auto r = essai.appeler("question", "maj_regler_auto", nlohmann::json{{"actif", false}});
    EXPECT_EQ(r.sorte, cadre::ReponseIpc::Sorte::erreur);
    EXPECT_FALSE(std::filesystem::exists(fichier));
    r = essai.appeler("main", "maj_regler_auto", nlohmann::json{{"actif", false}});
    ASSERT_NE(r.sorte, cadre::ReponseIpc::Sorte::erreur) << r.erreur;
    EXPECT_EQ(test::lire_fichier(fichier), "non");
    EXPECT_NE(r.texte_json.find("\"auto\":false"), std::string::npos) << r.texte_json;
    r = essai.appeler("main", "maj_regler_auto", nlohmann::json{{"actif", true}});
    EXPECT_EQ(test::lire_fichier(fichier), "oui");
    EXPECT_NE(r.texte_json.find("\"auto\":true"), std::string::npos);
    // Replaced whole and private: a link planted in its place is replaced, not followed.
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(fichier).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    test::DossierTemporaire autre;
    test::ecrire_fichier(autre / "cible", "garde");
    fs::remove(fichier);
    fs::create_symlink(autre / "cible", fichier);
    r = essai.appeler("main", "maj_regler_auto", nlohmann::json{{"actif", false}});
    ASSERT_NE(r.sorte, cadre::ReponseIpc::Sorte::erreur) << r.erreur;
    EXPECT_FALSE(fs::is_symlink(fichier));
    EXPECT_EQ(test::lire_fichier(fichier), "non");
    EXPECT_EQ(test::lire_fichier(autre / "cible"), "garde");
    // A write that fails answers the system's text.
    fs::remove(fichier);
    fs::create_directory(fichier);
    r = essai.appeler("main", "maj_regler_auto", nlohmann::json{{"actif", true}});
    EXPECT_EQ(r.erreur, std::strerror(EISDIR));
    EXPECT_EQ(essai.appeler("question", "maj_telecharger", nlohmann::json::object()).sorte,
              cadre::ReponseIpc::Sorte::erreur);
}

TEST(Commandes, MessagerieRouvrirRecreeLaFenetrePrincipale)
{
    test::AppliEssai essai(avec_table_commandes());
    essai.env().definir("BRENZA_URL", std::string(test::SITE_ESSAI));
    essai.fenetre("pdf-1");
    essai.fenetre("main");
    EXPECT_EQ(essai.appeler("main", "messagerie_rouvrir", nlohmann::json::object()).sorte,
              cadre::ReponseIpc::Sorte::erreur);
    ASSERT_TRUE(essai.appli().fenetre("main")->detruire());
    essai.appli().etat<documents::DocumentsAPart>()->messagerie_fermee = true;
    auto r = essai.appeler("pdf-1", "messagerie_rouvrir", nlohmann::json::object());
    EXPECT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur);
    for (const auto limite_attente = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         (essai.appli().etat<documents::DocumentsAPart>()->messagerie_fermee) && std::chrono::steady_clock::now() < limite_attente;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(essai.appli().etat<documents::DocumentsAPart>()->messagerie_fermee);
    auto f = essai.moteur().fenetre("main");
    ASSERT_TRUE(f);
    EXPECT_TRUE(essai.moteur().icone("brenza"));
}

TEST(Commandes, RecreationVersLaCibleEtJamaisPendantLaFermeture)
{
    test::AppliEssai essai(avec_table_commandes());
    essai.env().definir("BRENZA_URL", std::string(test::SITE_ESSAI));
    essai.fenetre("pdf-1");
    auto docs = essai.appli().etat<documents::DocumentsAPart>();
    docs->messagerie_fermee = true;

    // Once the application is quitting, the closed window stays closed.
    docs->sortie_lancee = true;
    EXPECT_EQ(essai.appeler("pdf-1", "messagerie_rouvrir", nlohmann::json::object()).sorte,
              cadre::ReponseIpc::Sorte::valeur);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(essai.moteur().fenetre("main"));
    EXPECT_TRUE(docs->messagerie_fermee);

    // A site page sent to the given-up window: it comes back on that page.
    docs->sortie_lancee = false;
    essai.moteur().sur_boucle(
        [&] { fenetre_principale::aller_dans_principale(essai.appli(), std::string(test::SITE_ESSAI) + "/a/b?x=1#c"); });
    for (const auto limite_attente = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         (docs->messagerie_fermee) && std::chrono::steady_clock::now() < limite_attente;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto f = essai.moteur().fenetre("main");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->description.options.url, std::string(test::SITE_ESSAI) + "/a/b?x=1#c");
    for (const auto limite_attente = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         (!essai.moteur().fenetre("main")->etat.visible) && std::chrono::steady_clock::now() < limite_attente;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(essai.moteur().fenetre("main")->etat.visible);
}
