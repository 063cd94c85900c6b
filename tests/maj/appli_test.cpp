// The update in an application on the headless backend, with the build's own key (the
// placeholder): an archive signed by another key neither verifies nor installs, whether asked
// by the main page or left ready at the end of the run.
#include <gtest/gtest.h>

#include "cadre/essai.hpp"
#include "cadre/plugins/demarrage_auto.hpp"
#include "faux/faux.hpp"
#include "maj/dossier.hpp"
#include "maj/essai_maj.hpp"
#include "maj/programme.hpp"
#include "maj/verification.hpp"
#include "maj/version.hpp"

using namespace zizuze;
namespace fs = std::filesystem;

namespace {

// A ready update in the application's state and files, and a fake installed tree.
fs::path preparer(test::AppliEssai& essai, const test::CleMinisign& cle)
{
    auto installe = essai.env().home() / "opt" / "zizuze";
    test::deposer(installe / "brenza-desktop", "ancien", true);
    auto m = essai.appli().etat<maj::Maj>();
    *m->programme.verrouiller() = installe;
    auto archive = test::tar_gz({{"brenza-desktop", "nouveau"}});
    auto sig = cle.signer(archive, test::commentaire_pour("1.2.0"));
    auto c = maj::contexte_de(essai.appli());
    auto chemins = *maj::chemin_maj_partiel(c, "1.2.0");
    test::deposer(chemins.archive, archive);
    test::deposer(chemins.sig, sig);
    auto g = m->donnees.verrouiller();
    g->phase = maj::PhaseMaj::prete;
    g->version = "1.2.0";
    g->mise_a_jour = maj::MiseAJour{"1.2.0", "", "https://maj.essai/a", sig, "{}"};
    return installe;
}

} // namespace

TEST(MajAppli, CleProvisoireRienNInstalle)
{
    test::CleMinisign cle;
    {
        test::AppliEssai essai;
        essai.fenetre("main");
        auto installe = preparer(essai, cle);
        auto r = essai.appeler("main", "maj_installer", nlohmann::json::object());
        EXPECT_EQ(r.sorte, cadre::ReponseIpc::Sorte::erreur);
        EXPECT_EQ(r.erreur, "signature");
        EXPECT_EQ(test::lire_fichier(installe / "brenza-desktop"), "ancien");
        EXPECT_TRUE(fs::is_empty(*maj::dossier_maj(maj::contexte_de(essai.appli()))));
    }
    {
        // Left ready at the end of the run: the end installs it (the moment Fermeture).
        test::ReglagesEssai r;
        r.execution = [](cadre::Application& a, cadre::EvenementExecution& e) {
            if (e.sorte == cadre::EvenementExecution::Sorte::sortie)
                maj::maj_sortie(a);
        };
        test::AppliEssai essai(std::move(r));
        auto installe = preparer(essai, cle);
        auto m = essai.appli().etat<maj::Maj>();
        auto dossier = *maj::dossier_maj(maj::contexte_de(essai.appli()));
        EXPECT_EQ(essai.finir(0), 0);
        EXPECT_EQ(test::lire_fichier(installe / "brenza-desktop"), "ancien");
        EXPECT_TRUE(fs::is_empty(dossier));
        auto g = m->donnees.verrouiller();
        EXPECT_EQ(g->erreur, maj::ErreurMaj::signature);
        EXPECT_FALSE(g->installation_faite);
    }
}

TEST(MajAppli, VerificationALAdresseDuPlugin)
{
    // The program's check asks the address the updater plug-in fills for this system,
    // machine and version: that filling is the one its own tests see.
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) { c.plugin(std::make_unique<cadre::PluginMiseAJour>()); };
    test::AppliEssai essai(std::move(r));
    const auto* p = essai.appli().plugin<cadre::PluginMiseAJour>();
    ASSERT_NE(p, nullptr);
    const std::string arch = maj::maj_architecture(), version(maj::version_appli());
    auto attendues = p->adresses_pour("linux", arch, version);
    ASSERT_FALSE(attendues.empty());
    auto c = maj::contexte_de(essai.appli());
    EXPECT_EQ(c.adresse, attendues.front());
    EXPECT_TRUE(c.adresse.ends_with("/linux/" + arch + "/" + version)) << c.adresse;

    // And the request goes there, as it is.
    ASSERT_TRUE(c.adresse.starts_with("https://"));
    const auto reste = c.adresse.substr(8);
    const auto hote = reste.substr(0, reste.find('/')), chemin = reste.substr(reste.find('/'));
    test::AutoriteEssai autorite;
    test::ServeurFaux serveur(autorite.emettre({hote}));
    essai.env().definir("SSL_CERT_FILE", autorite.certificat().string());
    serveur.scenario({{"routes", {{{"chemin", chemin}, {"action", {{"statut", 204}}}}}}});
    c.connecter_vers = {hote + ":443:127.0.0.1:" + std::to_string(serveur.port())};
    auto reponse = maj::maj_demander_service(c);
    ASSERT_TRUE(reponse) << reponse.error();
    EXPECT_FALSE(*reponse);
    auto journal = serveur.journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0]["chemin"], chemin);
}
