// Start at login: the recorded choice, the places that count as installed, the autostart
// entry written once per change, and the main page's two commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "../cadre/essai.hpp"
#include "appli/aiguilleur.hpp"
#include "cadre/plugins/demarrage_auto.hpp"
#include "coquille/dossiers_appli.hpp"
#include "demarrage_auto/demarrage_auto.hpp"

using namespace zizuze;
namespace fs = std::filesystem;

namespace {

test::ReglagesEssai avec_plugin()
{
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) {
        c.plugin(std::make_unique<cadre::PluginDemarrageAuto>(std::vector<std::string>{"--demarrage-auto"}));
    };
    return r;
}

std::string reponse(const cadre::ReponseIpc& r)
{
    return r.sorte == cadre::ReponseIpc::Sorte::erreur ? "erreur : " + r.erreur : r.valeur.dump();
}

// Straight to the dispatcher: the access check keeps other windows' pages from these
// commands before the command's own check.
std::string aiguiller(test::AppliEssai& essai, const std::string& fenetre, const std::string& commande,
                      nlohmann::json corps)
{
    std::promise<cadre::ReponseIpc> p;
    auto f = p.get_future();
    cadre::Appel appel{essai.appli(), {}, cadre::Repondeur([&](cadre::ReponseIpc r) { p.set_value(r); }), {}};
    appel.requete.commande = commande;
    appel.requete.fenetre = fenetre;
    appel.requete.corps = std::move(corps);
    EXPECT_TRUE(appli::aiguilleur_commandes(std::move(appel)));
    return reponse(f.get());
}

int occurrences(const std::string& texte, std::string_view motif)
{
    int n = 0;
    for (auto p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1))
        ++n;
    return n;
}

} // namespace

TEST(DemarrageAuto, ChoixEnregistre)
{
    test::EnvironnementIsole env;
    auto chemin = demarrage_auto::chemin_demarrage_auto();
    ASSERT_TRUE(chemin);
    EXPECT_EQ(*chemin, *coquille::dossier_donnees_cadre() / "demarrage-auto.txt");
    EXPECT_EQ(demarrage_auto::lire_demarrage_auto(), std::nullopt);
    struct Cas {
        std::string contenu;
        std::optional<bool> choix;
    } cas[] = {
        {"oui", true}, {"oui\n", true}, {"  non \t", false}, {"OUI", std::nullopt}, {"ouais", std::nullopt},
        {"", std::nullopt}, {"\u00a0oui\u3000", true}, {"non\u2028", false},
    };
    for (const auto& c : cas) {
        test::ecrire_fichier(*chemin, c.contenu);
        EXPECT_EQ(demarrage_auto::lire_demarrage_auto(), c.choix) << c.contenu;
    }
    ASSERT_TRUE(demarrage_auto::ecrire_demarrage_auto(false));
    EXPECT_EQ(test::lire_fichier(*chemin), "non");
    ASSERT_TRUE(demarrage_auto::ecrire_demarrage_auto(true));
    EXPECT_EQ(test::lire_fichier(*chemin), "oui");

    env.definir("HOME", std::nullopt);
    env.definir("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(demarrage_auto::ecrire_demarrage_auto(true).error(), "dossier de configuration introuvable");
}

TEST(DemarrageAuto, ArgumentDeConnexion)
{
    using demarrage_auto::lance_par_demarrage_auto;
    EXPECT_TRUE(lance_par_demarrage_auto({"/opt/z", "x", "--demarrage-auto"}));
    EXPECT_FALSE(lance_par_demarrage_auto({"--demarrage-auto"}));
    EXPECT_FALSE(lance_par_demarrage_auto({"/opt/z", "--demarrage-automatique"}));
    EXPECT_FALSE(lance_par_demarrage_auto({"/opt/z", " --demarrage-auto"}));
    EXPECT_FALSE(lance_par_demarrage_auto({}));
}

TEST(DemarrageAuto, EmplacementsInstalles)
{
    test::EnvironnementIsole env;
    struct Cas {
        std::string programme;
        bool installe;
    } cas[] = {
        {"/opt/zizuze/brenza-desktop", true},
        {"/usr/bin/brenza-desktop", true},
        {"/opt/a b/\"q\"/50%/brenza-desktop", true},
        {"/tmp/brenza-desktop", false},
        {"/tmp/.mount_Zizuze/usr/bin/brenza-desktop", false},
        {"/var/tmp/x/brenza-desktop", false},
        {(env.temporaire() / "brenza-desktop").string(), false},
        {"/media/cle/brenza-desktop", false},
        {"/run/media/moi/cle/brenza-desktop", false},
        {(test::dossier_build() / "bin" / "brenza-desktop").string(), false},
        {"brenza-desktop", false},
        {"", false},
    };
    for (const auto& c : cas) {
        auto r = demarrage_auto::chemin_installe(c.programme);
        EXPECT_EQ(r.has_value(), c.installe) << c.programme;
        if (r && c.installe) {
            EXPECT_EQ(*r, c.programme);
        }
    }
    // This test runs from its build folder.
    EXPECT_EQ(demarrage_auto::chemin_appli_installee(), std::nullopt);
}

TEST(DemarrageAuto, EntreeEcriteSeulementQuandElleChange)
{
    test::AppliEssai essai(avec_plugin());
    auto& appli = essai.appli();
    auto dossier = coquille::dossier_appli();
    ASSERT_TRUE(dossier);
    test::ecrire_fichier(*dossier / "diagnostic", "");
    auto entree = demarrage_auto::chemin_launch_agent(appli);
    ASSERT_TRUE(entree);
    EXPECT_EQ(entree->parent_path(), essai.env().config() / "autostart");
    fs::create_directories(entree->parent_path());

    const std::string programme = "/opt/Mon \"app\" 100%/brenza-desktop";
    ASSERT_TRUE(demarrage_auto::ecrire_launch_agent(appli, *entree, programme));
    auto contenu = test::lire_fichier(*entree);
    EXPECT_NE(contenu.find("\nExec=\"/opt/Mon \\\\\"app\\\\\" 100%%/brenza-desktop\" --demarrage-auto\n"),
              std::string::npos)
        << contenu;
    EXPECT_EQ(fs::status(*entree).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(demarrage_auto::ecrire_launch_agent(appli, *entree, programme));
    const std::string ligne = "démarrage automatique : entrée de démarrage réécrite (rattachée au programme)";
    EXPECT_EQ(occurrences(test::lire_fichier(*dossier / coquille::NOM_JOURNAL_DIAGNOSTIC), ligne), 1);
    // Moved: written again.
    ASSERT_TRUE(demarrage_auto::ecrire_launch_agent(appli, *entree, "/opt/ailleurs/brenza-desktop"));
    EXPECT_EQ(occurrences(test::lire_fichier(*dossier / coquille::NOM_JOURNAL_DIAGNOSTIC), ligne), 2);
    EXPECT_EQ(demarrage_auto::demarrage_auto_inscrit(appli), true);

    // A folder where the entry should be: the write fails with its prefix, nothing is left.
    fs::remove(*entree);
    fs::create_directories(*entree / "x");
    auto r = demarrage_auto::ecrire_launch_agent(appli, *entree, programme);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("entrée de démarrage : ")) << r.error();
    for (const auto& e : fs::directory_iterator(entree->parent_path()))
        EXPECT_EQ(e.path(), *entree) << "fichier temporaire laissé : " << e.path();
}

TEST(DemarrageAuto, CommandesDeLaPagePrincipale)
{
    test::AppliEssai essai(avec_plugin());
    essai.fenetre("main");
    essai.fenetre("note-1");
    auto choix = *demarrage_auto::chemin_demarrage_auto();
    auto entree = *demarrage_auto::chemin_launch_agent(essai.appli());

    EXPECT_EQ(aiguiller(essai, "note-1", "demarrage_auto_etat", nlohmann::json::object()),
              "erreur : réservé à la fenêtre principale");
    EXPECT_EQ(aiguiller(essai, "note-1", "demarrage_auto_regler", nlohmann::json{{"actif", false}}),
              "erreur : réservé à la fenêtre principale");
    EXPECT_EQ(reponse(essai.appeler("main", "demarrage_auto_regler", nlohmann::json{{"actif", "non"}})).rfind(
                  "erreur : commande demarrage_auto_regler : argument « actif » invalide", 0),
              0u);
    EXPECT_EQ(reponse(essai.appeler("main", "demarrage_auto_etat", nlohmann::json::object())), "false");

    // Off: the entry goes and "non" is recorded.
    test::ecrire_fichier(entree, "[Desktop Entry]\n");
    EXPECT_EQ(reponse(essai.appeler("main", "demarrage_auto_etat", nlohmann::json::object())), "true");
    EXPECT_EQ(reponse(essai.appeler("main", "demarrage_auto_regler", nlohmann::json{{"actif", false}})), "false");
    EXPECT_FALSE(fs::exists(entree));
    EXPECT_EQ(test::lire_fichier(choix), "non");

    // On from a build folder: refused, and the recorded choice stays.
    EXPECT_EQ(reponse(essai.appeler("main", "demarrage_auto_regler", nlohmann::json{{"actif", true}})),
              std::string("erreur : ") + demarrage_auto::ERREUR_PAS_INSTALLEE);
    EXPECT_EQ(test::lire_fichier(choix), "non");
    EXPECT_FALSE(fs::exists(entree));
}

TEST(DemarrageAuto, ReconciliationAuDemarrage)
{
    test::AppliEssai essai(avec_plugin());
    auto& appli = essai.appli();
    auto choix = *demarrage_auto::chemin_demarrage_auto();
    auto entree = *demarrage_auto::chemin_launch_agent(appli);

    // Off recorded, an entry left behind: removed.
    test::ecrire_fichier(choix, "non");
    test::ecrire_fichier(entree, "[Desktop Entry]\n");
    demarrage_auto::demarrage_auto_verifier(appli);
    EXPECT_FALSE(fs::exists(entree));
    EXPECT_EQ(test::lire_fichier(choix), "non");

    // No choice, from a place that is not installed: nothing recorded, the next start retries.
    fs::remove(choix);
    testing::internal::CaptureStderr();
    demarrage_auto::demarrage_auto_verifier(appli);
    auto erreurs = testing::internal::GetCapturedStderr();
    EXPECT_EQ(erreurs, std::string("démarrage automatique : ") + demarrage_auto::ERREUR_PAS_INSTALLEE + "\n");
    EXPECT_FALSE(fs::exists(choix));
    EXPECT_FALSE(fs::exists(entree));

    // A damaged choice (a cut "non"), no entry: the program does not register itself; the
    // entry's state is the choice recorded, and the damaged file is set aside.
    test::ecrire_fichier(choix, "no");
    testing::internal::CaptureStderr();
    demarrage_auto::demarrage_auto_verifier(appli);
    erreurs = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(erreurs, "demarrage-auto.txt mis de côté sous demarrage-auto.txt.illisible-"), 1) << erreurs;
    EXPECT_EQ(occurrences(erreurs, demarrage_auto::ERREUR_PAS_INSTALLEE), 0) << erreurs;
    EXPECT_FALSE(fs::exists(entree));
    EXPECT_EQ(test::lire_fichier(choix), "non");

    // On recorded and registered: an entry we cannot rewrite from here is left as it is.
    test::ecrire_fichier(choix, "oui");
    test::ecrire_fichier(entree, "[Desktop Entry]\n");
    testing::internal::CaptureStderr();
    demarrage_auto::demarrage_auto_verifier(appli);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(test::lire_fichier(entree), "[Desktop Entry]\n");
}
