// The walk of the shared folders and the merge of its result into the catalogue entries:
// what is listed, how deep, what an unchanged, touched, renamed or new file keeps, and a
// share whose root cannot be read (run as an unprivileged user: tests run as root).
#include "../../lecteur/essai_lecteur.hpp"
#include "bibliotheque_generee.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "mediatheque/analyse/parcours_bibliotheque.hpp"
#include "mediatheque/analyse/passe.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace zizuze::mediatheque::analyse {
namespace {

namespace fs = std::filesystem;
using test::contexte_essai;
using test::ecrire_fichier;

std::vector<std::string> chemins(const Parcours& p)
{
    std::vector<std::string> r;
    for (const auto& d : p.dossiers)
        r.push_back(d.chemin);
    return r;
}

TEST(Parcours, CeQuiEstListe)
{
    test::DossierTemporaire d;
    const auto v = d.chemin();
    ecrire_fichier(v / "b.mkv", "bb");
    ecrire_fichier(v / "a.MP4", "a");
    ecrire_fichier(v / "notes.txt", "x");
    ecrire_fichier(v / "Affiche.JPG", "x");
    ecrire_fichier(v / ".cache.mkv", "x");
    ecrire_fichier(v / ".cachee/film.mkv", "x");
    ecrire_fichier(v / "Serie/tvshow.NFO", "<tvshow/>");
    ecrire_fichier(v / "Serie/poster.jpg", "x");
    ecrire_fichier(v / "Images/photo.jpg", "x");
    ecrire_fichier(v / "ailleurs/loin.mkv", "x");
    fs::create_symlink(v / "b.mkv", v / "lien.mkv");
    fs::create_directories(v / "liens");
    fs::create_directory_symlink(v / "ailleurs", v / "liens/dossier");
    std::string profond = "";
    for (int i = 1; i <= 9; ++i) {
        profond += (profond.empty() ? "" : "/") + std::string("n") + std::to_string(i);
        ecrire_fichier(v / profond / ("p" + std::to_string(i) + ".mkv"), "x");
    }
    const std::vector<mediatheque::DossierMediatheque> dossiers{{"V", v, true}};
    std::atomic<bool> arret{false};
    const auto p = dossiers_parcourir(dossiers, arret);
    EXPECT_FALSE(p.interrompu);
    EXPECT_TRUE(p.racines_illisibles.empty());
    std::vector<std::string> attendus{"V", "V/Serie", "V/ailleurs"};
    profond.clear();
    for (int i = 1; i <= 8; ++i) {
        profond += (profond.empty() ? "" : "/") + std::string("n") + std::to_string(i);
        attendus.push_back("V/" + profond);
    }
    std::sort(attendus.begin(), attendus.end());
    EXPECT_EQ(chemins(p), attendus);
    const auto& racine = p.dossiers.front();
    ASSERT_EQ(racine.videos.size(), 2u);
    EXPECT_EQ(racine.videos[0].nom, "a.MP4");
    EXPECT_EQ(racine.videos[1].nom, "b.mkv");
    EXPECT_EQ(racine.videos[1].taille, 2u);
    EXPECT_GT(racine.videos[1].modifie, 0u);
    EXPECT_EQ(racine.autres, std::vector<std::string>{"Affiche.JPG"});
    EXPECT_TRUE(racine.herite);
    EXPECT_EQ(racine.relatif, "");
    const auto& serie = p.dossiers[1];
    EXPECT_TRUE(serie.videos.empty());
    EXPECT_EQ(serie.relatif, "Serie");
    EXPECT_EQ(serie.dossier, "V");
    // A stop request ends the walk.
    arret = true;
    EXPECT_TRUE(dossiers_parcourir(dossiers, arret).interrompu);
}

TEST(Parcours, FusionDesEntrees)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1");
    test::DossierTemporaire d;
    const auto v = d.chemin();
    ecrire_fichier(v / "Films/Un.2001.mkv", std::string(100 * 1024, 'a'));
    ecrire_fichier(v / "Films/Deux.2002.mkv", std::string(10, 'b'));
    auto contexte = contexte_essai(env.donnees(), v, false);
    ASSERT_TRUE(travail_passe(*contexte, "PC"));
    auto premier = mediatheque::mediatheque_verrouiller(*contexte)->cache.videos;
    ASSERT_EQ(premier.size(), 2u);
    const auto un = premier.at("Videos/Films/Un.2001.mkv");
    // First pass of a library: dates added are the files' own dates.
    EXPECT_LE(un.ajoute, coquille::maintenant_ms());
    EXPECT_NE(un.ajoute, 0u);
    {
        // Knowledge that an unchanged file must keep.
        auto etat = mediatheque::mediatheque_verrouiller(*contexte);
        auto& e = etat->cache.videos.at("Videos/Films/Deux.2002.mkv");
        e.identification = mediatheque::Identification{"sur", std::nullopt, std::nullopt, "deux|2002", 5, 3};
        e.reperes = mediatheque::ReperesCalcules{1, std::nullopt};
        e.ajoute = 42;
        etat->cache.videos.at("Videos/Films/Un.2001.mkv").ajoute = 43;
    }
    // Renamed in place: same content, same identifier and date added, knowledge afresh.
    fs::rename(v / "Films/Un.2001.mkv", v / "Films/Un.Autre.2001.mkv");
    // Touched: a fresh entry, same identifier and date added.
    const timespec temps[2] = {{1700000000, 0}, {1700000000, 0}};
    ::utimensat(AT_FDCWD, (v / "Films/Deux.2002.mkv").c_str(), temps, 0);
    // New to a library that had entries: the time of the pass.
    ecrire_fichier(v / "Films/Trois.2003.mkv", "ccc");
    const auto avant = coquille::maintenant_ms();
    ASSERT_TRUE(travail_passe(*contexte, "PC"));
    const auto videos = mediatheque::mediatheque_verrouiller(*contexte)->cache.videos;
    ASSERT_EQ(videos.size(), 3u);
    const auto& renomme = videos.at("Videos/Films/Un.Autre.2001.mkv");
    EXPECT_EQ(renomme.media, un.media);
    EXPECT_EQ(renomme.ajoute, 43u);
    const auto& touche = videos.at("Videos/Films/Deux.2002.mkv");
    EXPECT_EQ(touche.media, premier.at("Videos/Films/Deux.2002.mkv").media);
    EXPECT_EQ(touche.ajoute, 42u);
    EXPECT_EQ(touche.modifie, 1700000000000u);
    EXPECT_FALSE(touche.identification);
    EXPECT_FALSE(touche.reperes);
    EXPECT_GE(videos.at("Videos/Films/Trois.2003.mkv").ajoute, avant);
    // Unchanged since: the third pass keeps what the library learned.
    {
        auto etat = mediatheque::mediatheque_verrouiller(*contexte);
        etat->cache.videos.at("Videos/Films/Deux.2002.mkv").identification =
            mediatheque::Identification{"sur", std::nullopt, std::nullopt, "deux|2002", 5, 3};
    }
    ASSERT_TRUE(travail_passe(*contexte, "PC"));
    EXPECT_TRUE(mediatheque::mediatheque_verrouiller(*contexte)->cache.videos.at("Videos/Films/Deux.2002.mkv").identification);
}

// Records of before held a name that is not UTF-8 by its repaired text (a lone U+FFFD), shared
// by "Fr\xE8re" and "Fr\xE9re": the entry goes once to the file of its size and date and is
// stored under that file's own text; folder settings follow the same way.
TEST(Parcours, AnciensEnregistrementsDeNomsReparesRepris)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1");
    test::DossierTemporaire d;
    const auto v = d.chemin();
    ecrire_fichier(v / "Coll\xE8ge/Fr\xE8re.2010.mkv", "e8");
    ecrire_fichier(v / "Coll\xE8ge/Fr\xE9re.2010.mkv", "e9-autre");
    auto contexte = contexte_essai(env.donnees(), v, false);
    const std::string ancien = "Videos/Coll\uFFFDge/Fr\uFFFDre.2010.mkv";
    const auto valeurs = coquille::date_modification_ms(v / "Coll\xE8ge/Fr\xE9re.2010.mkv");
    ASSERT_TRUE(valeurs);
    {
        // The old entry was the second file's (the first in byte order may differ in size).
        auto etat = mediatheque::mediatheque_verrouiller(*contexte);
        mediatheque::Entree e;
        e.taille = valeurs->first;
        e.modifie = valeurs->second;
        e.media = std::string(32, 'a');
        e.ajoute = 42;
        etat->cache.videos[ancien] = e;
        etat->reglage.enfants = {"Videos/Coll\uFFFDge"};
    }
    ASSERT_TRUE(travail_passe(*contexte, "PC"));
    auto etat = mediatheque::mediatheque_verrouiller(*contexte);
    const auto& videos = etat->cache.videos;
    const auto e8 = "Videos/" + coquille::texte_de_nom("Coll\xE8ge") + "/" + coquille::texte_de_nom("Fr\xE8re.2010.mkv");
    const auto e9 = "Videos/" + coquille::texte_de_nom("Coll\xE8ge") + "/" + coquille::texte_de_nom("Fr\xE9re.2010.mkv");
    ASSERT_EQ(videos.size(), 2u);
    ASSERT_TRUE(videos.contains(e8) && videos.contains(e9));
    EXPECT_FALSE(videos.contains(ancien));
    EXPECT_EQ(videos.at(e9).media, std::string(32, 'a'));
    EXPECT_EQ(videos.at(e9).ajoute, 42u);
    EXPECT_NE(videos.at(e8).media, std::string(32, 'a'));
    EXPECT_EQ(etat->reglage.enfants, std::vector<std::string>{"Videos/" + coquille::texte_de_nom("Coll\xE8ge")});
}

TEST(Parcours, DossiersChangesPendantLeParcours)
{
    test::EnvironnementIsole env;
    test::DossierTemporaire d;
    ecrire_fichier(d.chemin() / "a.mkv", "a");
    auto contexte = contexte_essai(env.donnees(), d.chemin(), false);
    std::vector<mediatheque::DossierMediatheque> copie;
    {
        auto etat = mediatheque::mediatheque_verrouiller(*contexte);
        copie = etat->dossiers;
        etat->dossiers.push_back({"Autres", d.chemin(), false});
    }
    std::atomic<bool> arret{false};
    mediatheque::CleInstallation cle{};
    EXPECT_FALSE(entrees_fusionner(*contexte, dossiers_parcourir(copie, arret), cle, copie));
    EXPECT_TRUE(mediatheque::mediatheque_verrouiller(*contexte)->cache.videos.empty());
}

// Runs the pass in a process of its own as "nobody"; its entries as JSON.
nlohmann::json passe_en_nobody(const fs::path& donnees, const fs::path& partage, const fs::path& home,
                               std::string* journal = nullptr)
{
    const auto r = test::executer({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", "env",
                                   "HOME=" + home.string(), "XDG_RUNTIME_DIR=", "TMPDIR=" + home.string(),
                                   "ZIZUZE_MEDIATHEQUE_HORS_LIGNE=1", PASSE_ESSAI, donnees.string(), partage.string()});
    EXPECT_EQ(r.code, 0) << r.erreurs;
    if (journal)
        *journal = r.erreurs;
    return nlohmann::json::parse(r.sortie, nullptr, false);
}

TEST(Parcours, RacineIllisibleGardeSesEntrees)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the pass as another user";
    // "nobody" must reach the folder: a private TMPDIR (a 0700 parent) would stop it, /tmp does not.
    const char* tmpdir = std::getenv("TMPDIR");
    const std::optional<std::string> ancien = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
    ::setenv("TMPDIR", "/tmp", 1);
    test::DossierTemporaire d("zizuze-racine");
    if (ancien)
        ::setenv("TMPDIR", ancien->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    for (auto p = d.chemin().parent_path(); p != p.root_path(); p = p.parent_path())
        ASSERT_NE(fs::status(p).permissions() & fs::perms::others_exec, fs::perms::none)
            << p << " cannot be crossed by another user";
    const auto partage = d.chemin() / "Videos";
    test::petites_videos(partage, 2);
    test::ecrire_fichier(partage / "Films/Petit.2000.nfo", "<movie><title>Petit</title></movie>");
    fs::create_directories(d.chemin() / "donnees");
    fs::create_directories(d.chemin() / "home");
    test::outil({"chown", "-R", "65534:65534", d.chemin().string()});
    fs::permissions(d.chemin(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);

    const auto avant = passe_en_nobody(d.chemin() / "donnees", partage, d.chemin() / "home");
    ASSERT_TRUE(avant.is_object());
    ASSERT_EQ(avant.size(), 2u);
    for (const auto& [chemin, e] : avant.items())
        ASSERT_FALSE(e["sonde"].is_null()) << chemin;

    // The drive is away for a while: the root cannot be read, the entries stay as they were.
    fs::permissions(partage, fs::perms::none);
    std::string journal;
    const auto pendant = passe_en_nobody(d.chemin() / "donnees", partage, d.chemin() / "home", &journal);
    EXPECT_NE(journal.find("médiathèque : dossier illisible : "), std::string::npos) << journal;
    EXPECT_EQ(pendant, avant);

    // Back: the same entries, nothing redone.
    fs::permissions(partage, fs::perms::owner_all);
    EXPECT_EQ(passe_en_nobody(d.chemin() / "donnees", partage, d.chemin() / "home"), avant);
}

} // namespace
} // namespace zizuze::mediatheque::analyse
