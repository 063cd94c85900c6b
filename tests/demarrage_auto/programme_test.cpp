// brenza-desktop itself on the headless backend, copied outside its build folder to a
// path holding a space, a quote and a "%": its first start writes an autostart entry that
// desktop-file-validate accepts, a recorded "non" removes it, and an entry that no longer
// matches is brought back in line. From its build folder nothing is registered.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "support/environnement.hpp"
#include "support/lancement.hpp"


using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

fs::path programme_construit()
{
    return test::dossier_build() / "bin" / "brenza-desktop";
}

bool sous(const fs::path& p, const char* dossier)
{
    auto r = fs::weakly_canonical(p).lexically_relative(dossier);
    return !r.empty() && *r.begin() != "..";
}

// A folder outside every temporary folder and outside the build tree, removed at the end.
class DossierHorsTemporaires {
public:
    DossierHorsTemporaires()
    {
        for (const char* parent : {"/dev/shm", "/var/lib"}) {
            if (::access(parent, W_OK) != 0 || sous(parent, "/tmp") || sous(parent, "/var/tmp"))
                continue;
            std::string modele = std::string(parent) + "/zizuze-installe-XXXXXX";
            if (::mkdtemp(modele.data())) {
                chemin_ = modele;
                return;
            }
        }
    }
    ~DossierHorsTemporaires()
    {
        std::error_code ec;
        if (!chemin_.empty())
            fs::remove_all(chemin_, ec);
    }
    const fs::path& chemin() const { return chemin_; }

private:
    fs::path chemin_;
};

test::ResultatCommande lancer(const fs::path& programme, std::vector<std::string> arguments = {})
{
    std::vector<std::string> ligne{programme.string()};
    ligne.insert(ligne.end(), arguments.begin(), arguments.end());
    return test::executer(ligne);
}

} // namespace

TEST(DemarrageAutoProgramme, EntreeDuPremierDemarrageEtAlignement)
{
    ASSERT_TRUE(test::outil_present("desktop-file-validate")) << "paquet desktop-file-utils manquant";
    DossierHorsTemporaires installe;
    if (installe.chemin().empty())
        GTEST_SKIP() << "aucun dossier inscriptible hors des dossiers temporaires";
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "quitter 0");
    // A site that refuses at once: the offline probe never waits on the network.
    env.definir("BRENZA_URL", "https://127.0.0.1:9");
    const auto dossier = installe.chemin() / "Mon \"app\" 100%";
    fs::create_directories(dossier);
    // Installed as users get it: the launcher and the program proper beside it.
    const auto programme = dossier / "brenza-desktop";
    fs::copy_file(programme_construit(), programme);
    fs::copy_file(programme_construit().parent_path() / "brenza-desktop-programme", dossier / "brenza-desktop-programme");
    for (const auto& f : {programme, dossier / "brenza-desktop-programme"})
        fs::permissions(f, fs::perms::owner_all);

    const auto choix = env.donnees() / "com.brenza.desktop" / "demarrage-auto.txt";
    const auto entree = env.config() / "autostart" / "brenza-desktop.desktop";

    // First start: registered for this place, "oui" recorded.
    auto r = lancer(programme);
    ASSERT_EQ(r.code, 0) << r.erreurs;
    EXPECT_EQ(r.erreurs.find("démarrage automatique"), std::string::npos) << r.erreurs;
    ASSERT_TRUE(fs::exists(entree)) << r.erreurs;
    EXPECT_EQ(test::lire_fichier(choix), "oui");
    auto valide = test::executer({"desktop-file-validate", entree.string()});
    EXPECT_EQ(valide.code, 0) << valide.sortie << valide.erreurs << test::lire_fichier(entree);
    EXPECT_EQ(valide.sortie + valide.erreurs, "");
    const auto texte = test::lire_fichier(entree);
    EXPECT_NE(texte.find("\nName=Zizuze\n"), std::string::npos) << texte;
    EXPECT_NE(texte.find("Exec=\"" + installe.chemin().string() +
                         "/Mon \\\\\"app\\\\\" 100%%/brenza-desktop\" --demarrage-auto\n"),
              std::string::npos)
        << texte;

    // An entry that points elsewhere follows the program again.
    test::ecrire_fichier(entree, "[Desktop Entry]\nType=Application\nName=Zizuze\nExec=/ailleurs\n");
    ASSERT_EQ(lancer(programme).code, 0);
    EXPECT_EQ(test::lire_fichier(entree), texte);

    // Switched off from the page earlier: the next start removes the entry.
    test::ecrire_fichier(choix, "non");
    ASSERT_EQ(lancer(programme, {"--demarrage-auto"}).code, 0);
    EXPECT_FALSE(fs::exists(entree));
    EXPECT_EQ(test::lire_fichier(choix), "non");

    // Started while it runs: the process keeps its name (the main thread is never renamed).
    fs::remove(choix);
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", std::nullopt);
    test::Lancement appli({programme.string()}, env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());
    EXPECT_TRUE(test::attendre([&] { return fs::exists(entree); }, 60s, "l'entrée de démarrage automatique"))
        << appli.journal();
    EXPECT_EQ(test::lire_fichier("/proc/" + std::to_string(appli.pid()) + "/comm"), "brenza-desktop\n");
    ::kill(appli.pid(), SIGTERM);
    EXPECT_TRUE(appli.fin(30s)) << "le programme ne s'arrête pas sur SIGTERM\n" << appli.journal();
}

TEST(DemarrageAutoProgramme, DepuisLeDossierDeConstructionRienNEstInscrit)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "quitter 0");
    // A site that refuses at once: the offline probe never waits on the network.
    env.definir("BRENZA_URL", "https://127.0.0.1:9");
    auto r = lancer(programme_construit());
    ASSERT_EQ(r.code, 0) << r.erreurs;
    EXPECT_NE(r.erreurs.find("démarrage automatique : ZIZUZE n'est pas installé (lancé depuis un dossier de construction, "
                             "temporaire ou amovible) : "
                             "démarrage automatique non inscrit\n"),
              std::string::npos)
        << r.erreurs;
    EXPECT_FALSE(fs::exists(env.donnees() / "com.brenza.desktop" / "demarrage-auto.txt"));
    EXPECT_FALSE(fs::exists(env.config() / "autostart"));
}

TEST(DemarrageAutoProgramme, CommandesDesServicesParLeProgramme)
{
    // The page commands of the platform services, through the running program's access
    // check and dispatcher, as the main page calls them.
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    // The main window on the built-in site: the access check admits its page.
    env.definir("BRENZA_URL", std::nullopt);
    env.definir("DISPLAY", std::nullopt);
    env.definir("PULSE_SERVER", "unix:/nonexistent/zizuze-pulse");
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    const std::vector<std::pair<std::string, std::string>> appels = {
        {R"(main raccourci_possible {})", R"({"commande":"raccourci_possible","valeur":false})"},
        {R"(main notif_afficher {"titre":"Léa","corps":"Bonjour"})",
         R"({"commande":"notif_afficher","erreur":"notifications natives : Windows seulement"})"},
        {R"(main notif_retirer {"conversationId":"c1"})",
         R"({"commande":"notif_retirer","erreur":"notifications natives : Windows seulement"})"},
        {R"(main notif_fenetre_devant {})", R"({"commande":"notif_fenetre_devant","valeur":null})"},
        {R"(main veille_bloquer {"raison":"musique","actif":true})",
         R"({"commande":"veille_bloquer","erreur":"raison inconnue : musique"})"},
        {R"(main veille_bloquer {"raison":"controle","actif":false})",
         R"({"commande":"veille_bloquer","valeur":false})"},
        {R"(main permissions_mac_etat {})",
         R"({"commande":"permissions_mac_etat","valeur":{"accessibilite":"refuse","camera":")" +
             std::string(fs::exists("/dev/video0") ? "" : "refuse") +
             R"(","ecran":"refuse","mac":true,"micro":"refuse"}})"},
        {R"(main permissions_windows_reglages {"quoi":"micro"})",
         R"({"commande":"permissions_windows_reglages","erreur":"réservé à Windows"})"},
        {R"(main demarrage_auto_etat {})", R"({"commande":"demarrage_auto_etat","valeur":false})"},
    };
    std::string scenario;
    for (const auto& [appel, _] : appels)
        scenario += "appeler " + appel + "\n";
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", scenario);

    test::Lancement appli({programme_construit().string()}, env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());
    auto lignes = [&] { return test::lignes_fichier(reponses); };
    test::attendre([&] { return lignes().size() >= appels.size(); }, 60s, "les réponses du programme");
    ::kill(appli.pid(), SIGTERM);
    EXPECT_TRUE(appli.fin(30s)) << "le programme ne s'arrête pas sur SIGTERM\n" << appli.journal();
    auto recues = lignes();
    ASSERT_EQ(recues.size(), appels.size()) << appli.journal();
    for (std::size_t i = 0; i < appels.size(); ++i) {
        if (appels[i].first.starts_with("main permissions_mac_etat") && fs::exists("/dev/video0"))
            continue; // the camera depends on this machine
        EXPECT_EQ(recues[i], appels[i].second) << appels[i].first;
    }
}
