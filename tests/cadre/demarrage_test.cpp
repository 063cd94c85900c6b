// brenza-desktop itself, on the headless backend: roles, registrations in order, exit code.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>

#include "support/environnement.hpp"

using namespace zizuze;

namespace {

std::string programme()
{
    return (test::dossier_build() / "bin" / "brenza-desktop").string();
}

std::string lire(const std::filesystem::path& p)
{
    std::ifstream f(p);
    return {std::istreambuf_iterator<char>(f), {}};
}

const char* const ETATS_BARRE = "etat zizuze::notes_a_part::EtatNotesAPart\netat zizuze::mini::EtatMini\n";
const char* const ENREGISTREMENTS = R"(plugin single-instance
etat zizuze::agenda::EtatAgenda
etat zizuze::appli::PdfOuverts
etat zizuze::office::FichiersPc
etat zizuze::pdf::FichiersPdf
etat zizuze::image::FichiersImage
etat zizuze::video::FichiersVideo
etat zizuze::lecteur::Lecteur
etat zizuze::texte::FichiersTexte
etat zizuze::texte::NouveauxTexte
etat zizuze::texte::ChoixSous
etat zizuze::musique::Musique
etat zizuze::archives::Archives
etat zizuze::dossiers_pc::EtatDossiersPc
etat zizuze::fichiers::Jetons
etat zizuze::hors_ligne::HorsLigne
etat zizuze::fichiers::TravailEnCours
etat zizuze::vitre::EtatVitre
etat zizuze::controle::EtatControle
etat zizuze::capture_native::EtatCaptureNative
etat zizuze::ecrans::Ecrans
etat zizuze::mon_pc::EtatMonPc
etat zizuze::maj::Maj
etat zizuze::documents::DocumentsAPart
ecouteur-fenetre
plugin updater
plugin dialog
plugin garde-dialogues
plugin window-state
plugin opener
plugin notification
plugin autostart
plugin lecteur-hls
schema zizuzevideo
schema vozezurozezuz
preparation
ipc
)";

} // namespace

TEST(Demarrage, EnregistrementsDansLOrdreEtCodeDeSortieDemande)
{
    test::EnvironnementIsole env;
    auto journal = env.temporaire() / "journal.txt";
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_SANS_TETE_JOURNAL", journal.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "quitter 7");
    auto r = test::executer({programme()});
    EXPECT_EQ(r.code, 7) << r.erreurs;
    // The set-up hook opens the main window on the site before the loop ends; the tray's
    // set-up registers the side notes' and mini windows' states first.
    EXPECT_EQ(lire(journal), std::string(ENREGISTREMENTS) + ETATS_BARRE + "fenetre main\nsortie\n");

    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "quitter 0");
    EXPECT_EQ(test::executer({programme(), "--demarrage-auto"}).code, 0);
}

TEST(Demarrage, SeulLePremierArgumentExactLanceLeTravailleur)
{
    test::EnvironnementIsole env;
    auto journal = env.temporaire() / "journal.txt";
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_SANS_TETE_JOURNAL", journal.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "quitter 3");
    struct Cas {
        std::vector<std::string> arguments;
        bool travailleur;
    } cas[] = {
        {{"--zizuze-archives-travail"}, true},
        {{"--zizuze-archives-travail", "autre"}, true},
        {{"--zizuze-archives-travailX"}, false},
        {{"document.pdf", "--zizuze-archives-travail"}, false},
        {{"--zizuze-archives-travai"}, false},
    };
    for (const auto& c : cas) {
        std::filesystem::remove(journal);
        std::vector<std::string> ligne{programme()};
        ligne.insert(ligne.end(), c.arguments.begin(), c.arguments.end());
        auto r = test::executer(ligne);
        EXPECT_EQ(r.code, c.travailleur ? 0 : 3) << c.arguments[0] << r.erreurs;
        // The worker starts nothing of the application: no framework, no journal.
        EXPECT_EQ(std::filesystem::exists(journal), !c.travailleur) << c.arguments[0];
    }
}

TEST(Demarrage, FluxStandardFermesRouvertsSurDevNull)
{
    test::EnvironnementIsole env;
    auto journal = env.temporaire() / "journal.txt";
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_SANS_TETE_JOURNAL", journal.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "quitter 5");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addclose(&actions, fd);
    std::string chemin = programme();
    char* argv[] = {chemin.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, chemin.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int statut = 0;
    ASSERT_EQ(waitpid(pid, &statut, 0), pid);
    ASSERT_TRUE(WIFEXITED(statut)) << "signal " << WTERMSIG(statut);
    EXPECT_EQ(WEXITSTATUS(statut), 5);
    // The journal did not land on a descriptor 0, 1 or 2 left free.
    EXPECT_TRUE(lire(journal).ends_with(std::string("ipc\n") + ETATS_BARRE + "fenetre main\nsortie\n"));
}
