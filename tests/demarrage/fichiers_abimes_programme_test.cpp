// brenza-desktop started on files of its own that a crash or a full disk cut short: each one
// it reads back at start is set aside under a dated name beside it, with all its bytes, the
// user is told once (the journal and a dialog), and the program goes on.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sortie_outils.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The files beside `fichier` that hold its set-aside copy.
std::vector<fs::path> mis_de_cote(const fs::path& fichier)
{
    std::vector<fs::path> r;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fichier.parent_path(), ec))
        if (e.path().filename().string().starts_with(fichier.filename().string() + ".illisible-"))
            r.push_back(e.path());
    return r;
}

std::size_t occurrences(const std::string& texte, const std::string& motif)
{
    std::size_t n = 0;
    for (auto p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1))
        ++n;
    return n;
}

void definir_langue(test::EnvironnementIsole& env, const std::string& locale)
{
    env.definir("LANG", locale);
    env.definir("LC_ALL", locale);
    env.definir("LC_MESSAGES", std::nullopt);
    env.definir("LANGUAGE", std::nullopt);
}

} // namespace

// One file at a time, cut in the middle of what the program wrote there (a note's id, a
// window's place, a folder of the LAN, a choice...).
TEST(FichiersAbimes, ChaqueFichierReluAuDemarrageEstMisDeCoteEtDit)
{
    const struct {
        const char* nom;
        const char* coupe;
    } cas[] = {
        {"notes-a-part.json", R"({"ouvertes":[{"id":"0123456789abcdef0123456789abcdef","premierPl)"},
        {"mini-fenetres.json", R"({"liste":"0123456789abcdef","ouvertes":["musi)"},
        {".window-state.json", R"({"main":{"largeur":1200.0,"hauteur":800.0,"x":40.0,"y")"},
        {"documents-ouverts.json", R"({"version":1,"ecrit":1766000000000,"documents":[{"genre":"texte","chemin":"/home/u/Doc)"},
        {"ecrans.json", R"({"installation":"abcdefgh1234","dossiers":[{"nom":"Films","chemin":"/home/u/Fil)"},
        {"ecrans-certificat.json", R"({"cle":"3082","certif)"},
        {"archives.json", R"({"enfan)"},
        // One-word choices: a cut "non" is no "oui" taken by default.
        {"demarrage-auto.txt", "no"},
        {"barre-theme.txt", "somb"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        test::EnvironnementIsole env;
        test::preparer_sans_tete(env);
        definir_langue(env, "fr_FR.UTF-8");
        const fs::path journal_moteur = env.temporaire() / "moteur.log";
        env.definir("ZIZUZE_SANS_TETE_JOURNAL", journal_moteur.string());
        const fs::path fichier = env.donnees() / "com.brenza.desktop" / c.nom;
        fs::create_directories(fichier.parent_path());
        test::ecrire_fichier(fichier, c.coupe);

        test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "programme.log");
        ASSERT_TRUE(appli.lance());
        EXPECT_TRUE(test::attendre([&] { return !mis_de_cote(fichier).empty(); }, 60s)) << appli.journal();
        // It keeps going: still running, then the usual quit.
        std::this_thread::sleep_for(1s);
        EXPECT_FALSE(appli.fin(0ms)) << appli.journal();
        ASSERT_EQ(::kill(appli.pid(), SIGTERM), 0);
        auto fin = appli.fin(60s);
        const std::string journal = appli.journal();
        ASSERT_TRUE(fin) << journal;
        EXPECT_EQ(*fin, 0) << journal;

        // Every byte is in the set-aside copy, and nothing of its own took its place in silence.
        const auto copies = mis_de_cote(fichier);
        ASSERT_EQ(copies.size(), 1u) << journal;
        EXPECT_EQ(test::lire_fichier(copies[0]), c.coupe);
        EXPECT_EQ(test::json_abimes(env.home()), std::vector<std::string>{});
        // Told once: a journal line and a dialog naming the file and its new name.
        EXPECT_EQ(occurrences(journal, std::string(c.nom) + " mis de côté sous " + copies[0].filename().string()), 1u)
            << journal;
        const std::string moteur = test::lire_fichier(journal_moteur);
        EXPECT_EQ(occurrences(moteur, "dialogue Le fichier « " + std::string(c.nom) + " » n'a pas pu être relu"), 1u)
            << moteur;
        EXPECT_EQ(occurrences(moteur, copies[0].filename().string()), 1u) << moteur;
    }
}

// The dialog speaks the session's language, as the program's other dialogs do.
TEST(FichiersAbimes, LeDialogueParleLaLangueDeLaSession)
{
    test::EnvironnementIsole env;
    test::preparer_sans_tete(env);
    definir_langue(env, "C.UTF-8");
    const fs::path journal_moteur = env.temporaire() / "moteur.log";
    env.definir("ZIZUZE_SANS_TETE_JOURNAL", journal_moteur.string());
    const fs::path fichier = env.donnees() / "com.brenza.desktop" / "notes-a-part.json";
    fs::create_directories(fichier.parent_path());
    test::ecrire_fichier(fichier, R"({"ouvertes":[{"id":"01)");

    test::Lancement appli({test::programme_brenza().string()}, env.temporaire() / "programme.log");
    ASSERT_TRUE(appli.lance());
    EXPECT_TRUE(test::attendre([&] { return !mis_de_cote(fichier).empty(); }, 60s)) << appli.journal();
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(::kill(appli.pid(), SIGTERM), 0);
    auto fin = appli.fin(60s);
    ASSERT_TRUE(fin) << appli.journal();
    EXPECT_EQ(*fin, 0) << appli.journal();
    const std::string moteur = test::lire_fichier(journal_moteur);
    EXPECT_EQ(occurrences(moteur, "dialogue The file “notes-a-part.json” could not be read."), 1u) << moteur;
}
