#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace zizuze::coquille;
using zizuze::test::DossierTemporaire;
using zizuze::test::EnvironnementIsole;
using zizuze::test::ecrire_fichier;

namespace {

// Films (real folder), Musique (a symlink to a folder), a doubled name, and a file outside.
struct Partages {
    DossierTemporaire d{"zizuze-partages"};
    std::vector<DossierVirtuel> dossiers;
    Partages()
    {
        fs::create_directories(d / "films/Saga");
        fs::create_directories(d / "ailleurs");
        fs::create_directories(d / "vraie-musique");
        ecrire_fichier(d / "films/Saga/un.mkv", "x");
        ecrire_fichier(d / "ailleurs/secret.txt", "x");
        ecrire_fichier(d / "vraie-musique/titre.mp3", "x");
        fs::create_directory_symlink(d / "vraie-musique", d / "musique");
        fs::create_symlink(d / "ailleurs/secret.txt", d / "films/fuite.txt");
        dossiers = {{"Films", d / "films"},
                    {"Musique", d / "musique"},
                    {"Films", d / "ailleurs"},
                    {"Points", fs::path(d.chemin().string() + "//./films/")}};
    }
};

} // namespace

TEST(CheminsVirtuels, Resoudre)
{
    Partages p;
    EXPECT_EQ(chemin_virtuel_resoudre(p.dossiers, "Films/Saga/un.mkv"), p.d / "films/Saga/un.mkv");
    EXPECT_EQ(chemin_virtuel_resoudre(p.dossiers, "///Films//Saga/"), p.d / "films/Saga");
    EXPECT_EQ(chemin_virtuel_resoudre(p.dossiers, "Films"), p.d / "films");
    EXPECT_EQ(chemin_virtuel_resoudre(p.dossiers, "Films/../ailleurs/x"), p.d / "films/../ailleurs/x");
    EXPECT_EQ(chemin_virtuel_resoudre(p.dossiers, "Inconnu/x"), std::nullopt);
    EXPECT_EQ(chemin_virtuel_resoudre(p.dossiers, "films/Saga"), std::nullopt);  // names compare exactly
}

TEST(CheminsVirtuels, VerifieRestentDansLeDossier)
{
    Partages p;
    fs::path films = fs::canonical(p.d / "films");
    struct Cas {
        const char* virtuel;
        std::optional<fs::path> attendu;
    };
    const Cas cas[] = {
        {"Films/Saga/un.mkv", films / "Saga/un.mkv"},
        {"/Films//Saga///un.mkv", films / "Saga/un.mkv"},
        {"Films", films},
        {"Films/", films},
        {"Films/../ailleurs/secret.txt", std::nullopt},
        {"Films/Saga/../Saga/un.mkv", std::nullopt},
        {"Films/./Saga/un.mkv", std::nullopt},
        {"Films/absent.mkv", std::nullopt},
        {"Films/fuite.txt", std::nullopt},  // a link that leads outside the shared folder
        {"Inconnu/x", std::nullopt},
        // A shared folder reached through a symlink, or written with "//" and "./", still works.
        {"Musique/titre.mp3", fs::canonical(p.d / "vraie-musique/titre.mp3")},
        {"Points/Saga/un.mkv", films / "Saga/un.mkv"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(chemin_virtuel_verifie(p.dossiers, c.virtuel), c.attendu) << c.virtuel;
    std::string nul("Films/Saga/un.mkv\0/../../ailleurs", 33);
    EXPECT_EQ(chemin_virtuel_verifie(p.dossiers, nul), std::nullopt);
}

// Names that are not UTF-8 are shown as text with U+FFFD; that text finds the bytes again.
TEST(CheminsVirtuels, NomsNonUtf8RetrouvesParLeurTexte)
{
    DossierTemporaire d{"zizuze-latin"};
    fs::create_directories(d / "films" / "\xC9t\xE9");
    ecrire_fichier(d / "films" / "\xC9t\xE9" / "Fr\xE8re.mp4", "x");
    ecrire_fichier(d / "films" / "Fr\xE8re.mp4", "x");
    // Two names of one text: the first in byte order.
    ecrire_fichier(d / "films" / "Cl\xE9.mkv", "x");
    ecrire_fichier(d / "films" / "Cl\xE8.mkv", "x");
    // A name that truly holds the replacement character is itself.
    ecrire_fichier(d / "films" / "Vrai\uFFFD.mkv", "x");
    const std::vector<DossierVirtuel> dossiers{{"Films", d / "films"}};
    const fs::path films = fs::canonical(d / "films");
    struct Cas {
        std::string virtuel;
        std::optional<fs::path> attendu;
    };
    const Cas cas[] = {
        {"Films/Fr\uFFFDre.mp4", films / "Fr\xE8re.mp4"},
        {"Films/\uFFFDt\uFFFD/Fr\uFFFDre.mp4", films / "\xC9t\xE9" / "Fr\xE8re.mp4"},
        {"Films/\uFFFDt\uFFFD", films / "\xC9t\xE9"},
        {"Films/Cl\uFFFD.mkv", films / "Cl\xE8.mkv"},
        {"Films/Vrai\uFFFD.mkv", films / "Vrai\uFFFD.mkv"},
        {"Films/Fr\uFFFDre.mkv", std::nullopt},
        {"Films/\uFFFD\uFFFD", std::nullopt},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(chemin_virtuel_verifie(dossiers, c.virtuel), c.attendu) << c.virtuel;
        const auto resolu = chemin_virtuel_resoudre(dossiers, c.virtuel);
        ASSERT_TRUE(resolu) << c.virtuel;
        if (c.attendu)
            EXPECT_EQ(fs::canonical(*resolu), c.attendu) << c.virtuel;
        else
            EXPECT_FALSE(fs::exists(*resolu)) << c.virtuel;
    }
    EXPECT_EQ(composants_en_octets(d / "films", "/\uFFFDt\uFFFD//Fr\uFFFDre.mp4"),
              fs::path("\xC9t\xE9") / "Fr\xE8re.mp4");
    EXPECT_EQ(composants_en_octets(d / "films", ""), fs::path());
}

TEST(Chemins, MemeFichier)
{
    DossierTemporaire d;
    ecrire_fichier(d / "a.txt", "x");
    fs::create_symlink(d / "a.txt", d / "lien");
    EXPECT_TRUE(meme_fichier(d / "a.txt", d / "lien"));
    EXPECT_TRUE(meme_fichier(d / "." / "a.txt", fs::path(d.chemin().string() + "//a.txt")));
    EXPECT_TRUE(meme_fichier("/absent/x/", "/absent//./x"));
    EXPECT_FALSE(meme_fichier("/absent/x", "/absent/X"));
    EXPECT_FALSE(meme_fichier("/absent/x", "absent/x"));
    EXPECT_FALSE(meme_fichier(d / "a.txt", d / "absent"));
    // Without resolving: "." and repeated "/" fold, ".." and links do not.
    EXPECT_TRUE(memes_composants("/a//./b/", "/a/b"));
    EXPECT_TRUE(memes_composants("./a", ".//a"));
    EXPECT_FALSE(memes_composants("./a", "a"));
    EXPECT_FALSE(memes_composants("/d/lien/../x", "/d/x"));
    EXPECT_FALSE(memes_composants(d / "a.txt", d / "lien"));
}

TEST(Chemins, NomsEtExtensions)
{
    EXPECT_EQ(nom_du_chemin("/home/u/Films/"), "Films");
    EXPECT_EQ(nom_du_chemin("/"), "");
    EXPECT_EQ(nom_du_chemin(""), "");
    EXPECT_EQ(nom_du_chemin("/a/b/.."), "/a/b/..");
    EXPECT_EQ(nom_du_chemin("/a/b/."), "b");
    // Shown as U+FFFD, the byte kept: the text gives the name back.
    EXPECT_EQ(nom_du_chemin("/a/caf\xE9.txt"), texte_de_nom("caf\xE9.txt"));
    EXPECT_EQ(nom_de_texte(nom_du_chemin("/a/caf\xE9.txt")), "caf\xE9.txt");
    EXPECT_NE(nom_de_fichier_ou("/a/caf\xE8.txt", "x"), nom_de_fichier_ou("/a/caf\xE9.txt", "x"));
    EXPECT_EQ(nom_de_fichier_ou("/a/rapport.pdf", "sans-nom"), "rapport.pdf");
    EXPECT_EQ(nom_de_fichier_ou("/", "sans-nom"), "sans-nom");
    EXPECT_EQ(nom_de_fichier_ou("..", "sans-nom"), "sans-nom");
    struct Cas {
        const char* chemin;
        std::optional<std::string> attendu;
    };
    const Cas cas[] = {
        {"/a/RAPPORT.DOCX", "docx"}, {"/a/b.c.xlsx", "xlsx"}, {"/a/.docx", std::nullopt},
        {"/a/b.doc", std::nullopt},  {"/a/notes.TxT", "txt"}, {"/a/x.csv/", "csv"},
        {"/a/b.", std::nullopt},     {"/a/..pptx", "pptx"},   {"/a/b.\xE9", std::nullopt},
    };
    for (const auto& c : cas)
        EXPECT_EQ(extension_bureautique(c.chemin), c.attendu) << c.chemin;
}

TEST(Chemins, DossierDocuments)
{
    EnvironnementIsole env;
    EXPECT_EQ(chemin_ou_dossier_documents(fs::path("/x/y")).value(), fs::path("/x/y"));
    EXPECT_EQ(chemin_ou_dossier_documents(std::nullopt).value(), env.home() / "Documents");
    fs::create_directories(env.config());
    ecrire_fichier(env.config() / "user-dirs.dirs", "# xdg\nXDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n");
    EXPECT_EQ(chemin_ou_dossier_documents(std::nullopt).value(), env.home() / "Mes documents");
}

TEST(Chemins, DossiersUtilisateurXdg)
{
    EnvironnementIsole env;
    EXPECT_EQ(dossier_utilisateur_xdg("XDG_DOWNLOAD_DIR"), std::nullopt); // no file
    fs::create_directories(env.config());
    struct Cas {
        const char* contenu;
        std::optional<fs::path> attendu;
    } cas[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n", env.home() / "Téléchargements"},
        {"  XDG_DOWNLOAD_DIR = \"$HOME/Téléchargements/\"\n", env.home() / "Téléchargements"},
        {"XDG_DOWNLOAD_DIR=\"/srv/dl\"\n", fs::path("/srv/dl")},
        {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", env.home() / "b"}, // the last wins
        {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=rien\n", env.home() / "a"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", std::nullopt},       // another key
        {"XDG_DOWNLOAD_DIRS=\"$HOME/x\"\n", std::nullopt},               // a longer key
        {"# XDG_DOWNLOAD_DIR=\"$HOME/x\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt},                // the home folder: none
        {"XDG_DOWNLOAD_DIR=\"relatif\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOME/x\n", std::nullopt},                  // unclosed
    };
    for (const auto& c : cas) {
        ecrire_fichier(env.config() / "user-dirs.dirs", c.contenu);
        EXPECT_EQ(dossier_utilisateur_xdg("XDG_DOWNLOAD_DIR"), c.attendu) << c.contenu;
    }
}

TEST(Horloges, DatesEnMillisecondes)
{
    EXPECT_EQ(date_en_ms({1, 999999999}), 1999u);
    EXPECT_EQ(date_en_ms({2, -1}), 1999u);                // a negative nanosecond part borrows a second
    EXPECT_EQ(date_en_ms({0, -1}), 0u);                   // before the epoch
    EXPECT_EQ(date_en_ms({-5, 0}), 0u);
    EXPECT_EQ(date_en_ms({1, 1000000000}), 0u);           // not a valid nanosecond part
    EXPECT_EQ(date_en_ms({1700000000, 123456789}), 1700000000123u);
    EXPECT_EQ(mediatheque_duree_option(std::nullopt), std::nullopt);
    EXPECT_EQ(mediatheque_duree_option(DateFichier{-1, 0}), std::nullopt);
    EXPECT_EQ(mediatheque_duree_option(DateFichier{3, 5}), std::chrono::nanoseconds(3000000005));

    auto avant = static_cast<std::uint64_t>(std::time(nullptr));
    auto ms = maintenant_ms();
    auto s = maintenant_s();
    EXPECT_GE(ms / 1000, avant);
    EXPECT_LE(ms / 1000, s);
    EXPECT_LE(s, avant + 5);

    DossierTemporaire d;
    ecrire_fichier(d / "f", "12345");
    timespec t[2] = {{1600000000, 250000000}, {1600000000, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (d / "f").c_str(), t, 0), 0);
    fs::create_symlink(d / "f", d / "lien");
    EXPECT_EQ(date_modification_ms(d / "lien"), (std::pair<std::uint64_t, std::uint64_t>{5, 1600000000250}));
    EXPECT_EQ(date_modification_ms(d / "absent"), std::nullopt);
}

TEST(Systeme, NomDuPc)
{
    EXPECT_EQ(detail::nettoyer_nom_pc(std::string(80, 'p')), std::string(60, 'p'));
    EXPECT_EQ(detail::nettoyer_nom_pc("  Bureau\x01 de\nL\xC3\xA9" "a \t"), "Bureau deL\xC3\xA9" "a");
    EXPECT_EQ(detail::nettoyer_nom_pc(" \x01\t "), "PC");
    EXPECT_EQ(detail::nettoyer_nom_pc(""), "PC");
    std::string nom = nom_du_pc();
    EXPECT_FALSE(nom.empty());
    EXPECT_LE(nom.size(), 60u * 4);
}

TEST(Systeme, Langues)
{
    struct Cas {
        const char* code;
        const char* attendu;
    };
    const Cas cas[] = {{"fr", "fr"},   {"fr-CA", "fr"}, {"de_CH", "de"}, {"FR", "en"},     {"f", "en"},
                       {"", "en"},     {"pt-BR", "en"}, {"it", "it"},    {"es\xC3\xA9", "es"},
                       {"e\xC3\xA9", "en"}};
    for (const auto& c : cas)
        EXPECT_EQ(langue_interface(c.code), c.attendu) << c.code;

    EnvironnementIsole env;
    struct Env {
        const char* language;
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        const char* attendu;
    };
    const Env envs[] = {
        {nullptr, nullptr, nullptr, "fr_FR.UTF-8", "fr"},
        {nullptr, nullptr, "de_DE.UTF-8", "fr_FR.UTF-8", "de"},
        {nullptr, "es_ES.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "es"},
        {"it:fr", nullptr, nullptr, "fr_FR.UTF-8", "it"},
        {"it", nullptr, nullptr, "C.UTF-8", "en"},  // LANGUAGE is ignored in the C locale
        {"", nullptr, nullptr, "DE_de", "de"},
        {nullptr, nullptr, nullptr, nullptr, "en"},
        {nullptr, nullptr, nullptr, "pt_BR.UTF-8", "en"},
    };
    for (const auto& e : envs) {
        auto opt = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
        env.definir("LANGUAGE", opt(e.language));
        env.definir("LC_ALL", opt(e.lc_all));
        env.definir("LC_MESSAGES", opt(e.lc_messages));
        env.definir("LANG", opt(e.lang));
        EXPECT_EQ(langue_systeme(), e.attendu) << (e.lang ? e.lang : "-");
    }
}

TEST(Systeme, JetonHasard)
{
    std::set<std::string> vus;
    for (int i = 0; i < 1000; ++i) {
        std::string j = jeton_hasard();
        ASSERT_EQ(j.size(), 32u);
        ASSERT_EQ(j.find_first_not_of("0123456789abcdef"), std::string::npos) << j;
        vus.insert(j);
    }
    EXPECT_EQ(vus.size(), 1000u);
}
