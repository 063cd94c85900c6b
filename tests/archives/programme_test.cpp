// The real program in its worker role, without any display: the lines of a listing, a
// request that is not JSON, and an extraction cancelled by the end of its input.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "archives-formats/octets.hpp"
#include "commun.hpp"
#include "coquille/texte.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace zizuze::test;

namespace {

std::vector<nlohmann::json> lignes(const std::string& sortie)
{
    std::vector<nlohmann::json> r;
    std::istringstream flux(sortie);
    for (std::string l; std::getline(flux, l);)
        r.push_back(nlohmann::json::parse(l));
    return r;
}

ResultatCommande travailleur(const std::string& entree)
{
    auto programme = dossier_build() / "bin" / "brenza-desktop";
    return executer({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", programme.string(), "--zizuze-archives-travail"},
                    entree);
}

// One request; the input stays open until the worker has answered (its end would cancel).
ResultatCommande travailleur_jusqu_a_la_fin(const nlohmann::json& requete)
{
    auto programme = dossier_build() / "bin" / "brenza-desktop";
    return executer({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "python3", "-c",
                     "import signal, subprocess, sys\n"
                     "signal.alarm(60)\n"
                     "p = subprocess.Popen([sys.argv[1], '--zizuze-archives-travail'], stdin=subprocess.PIPE, stdout=subprocess.PIPE)\n"
                     "p.stdin.write(sys.argv[2].encode() + b'\\n'); p.stdin.flush()\n"
                     "sys.stdout.buffer.write(p.stdout.read()); sys.exit(p.wait())\n",
                     programme.string(), requete.dump()});
}

std::string texte_de(const fs::path& p) { return zizuze::coquille::texte_de_nom(p.native()); }

// The last line of the worker's answer, which must be its result.
nlohmann::json fin_de(const ResultatCommande& r)
{
    auto l = lignes(r.sortie);
    if (l.empty() || !l.back().contains("fin"))
        return nullptr;
    return l.back()["fin"];
}

// The entries' names as bytes, taken back from the listing's text.
std::multiset<std::string> noms_listes(const fs::path& archive)
{
    auto fin = fin_de(travailleur_jusqu_a_la_fin({{"op", "lister"}, {"chemin", texte_de(archive)}}));
    std::multiset<std::string> noms;
    if (fin.is_null())
        return noms;
    for (const auto& e : fin["entrees"])
        if (!e["dossier"].get<bool>())
            noms.insert(zizuze::coquille::nom_de_texte(e["chemin"].get<std::string>()));
    return noms;
}

using zizuze::archives::essai::fichiers_sous;
using zizuze::archives::essai::tuer_au_compte;

// name=content of every file under the folder, its path below it as bytes.
std::set<std::string> fichiers_sous(const fs::path& dossier)
{
    std::set<std::string> r;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dossier, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file())
            r.insert(it->path().lexically_relative(dossier).native() + "=" + lire_fichier(it->path()));
    return r;
}

} // namespace

TEST(ProgrammeTravailleur, ListerErreurEtAnnulation)
{
    EnvironnementIsole env;
    DossierTemporaire d;
    ecrire_fichier(d / "a.txt", "un");
    auto z = executer({"env", "-C", d.chemin().string(), "python3", "-c",
                       "import zipfile\nwith zipfile.ZipFile('a.zip','w') as z: z.write('a.txt')"});
    ASSERT_EQ(z.code, 0) << z.erreurs;

    auto r = travailleur(nlohmann::json{{"op", "lister"}, {"chemin", (d / "a.zip").string()}}.dump() + "\n");
    EXPECT_EQ(r.code, 0);
    auto l = lignes(r.sortie);
    ASSERT_GE(l.size(), 2u);
    for (std::size_t i = 0; i + 1 < l.size(); ++i)
        EXPECT_TRUE(l[i].contains("p")) << l[i];
    ASSERT_TRUE(l.back().contains("fin")) << l.back();
    EXPECT_EQ(l.back()["fin"]["entrees"][0]["chemin"], "a.txt");

    r = travailleur("pas du json\n");
    EXPECT_EQ(r.code, 0);
    l = lignes(r.sortie);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0]["erreur"]["code"], "es");
    EXPECT_TRUE(l[0]["erreur"]["detail"].get<std::string>().starts_with("requête : "));

    r = travailleur(nlohmann::json{{"op", "extraire"}, {"chemin", (d / "a.zip").string()}, {"parent", (d / "x").string()}}
                        .dump() + "\nannuler\n");
    EXPECT_EQ(r.code, 0);
    l = lignes(r.sortie);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back(), nlohmann::json::parse(R"({"erreur":{"code":"annule","detail":""}})"));
    EXPECT_FALSE(fs::exists(d / "x/a.txt"));
}

// Names that are not UTF-8, on the disk and inside the archive: the worker is given the paths
// in the text form the pages hold (the archive's path, the folder to extract into), lists two
// entries that differ in one such byte apart, and extracts each under its own bytes.
TEST(ProgrammeTravailleur, NomsLatin1DonnesEnTexteListesEtExtraits)
{
    EnvironnementIsole env;
    DossierTemporaire d;
    const fs::path dossier = d / "\xC9t\xE9";
    fs::create_directories(dossier);
    auto z = executer({"env", "-C", dossier.string(), "python3", "-c",
                       "import io, tarfile\n"
                       "with tarfile.open(b'a\\xe9.tar', 'w', format=tarfile.USTAR_FORMAT, encoding='latin-1') as t:\n"
                       "  for n, c in (('un.txt', b'un'), ('Fr\\xe8re.txt', b'grave'), ('Fr\\xe9re.txt', b'aigu')):\n"
                       "    i = tarfile.TarInfo(n); i.size = len(c); t.addfile(i, io.BytesIO(c))\n"});
    ASSERT_EQ(z.code, 0) << z.erreurs;
    const auto texte = [](const fs::path& p) { return zizuze::coquille::texte_de_nom(p.native()); };
    const fs::path archive = dossier / "a\xE9.tar", autre = dossier / "a\xE8.tar";
    fs::copy_file(archive, autre);

    auto r = travailleur(nlohmann::json{{"op", "lister"}, {"chemin", texte(archive)}}.dump() + "\n");
    auto l = lignes(r.sortie);
    ASSERT_FALSE(l.empty());
    ASSERT_TRUE(l.back().contains("fin")) << l.back();
    EXPECT_EQ(l.back()["fin"]["nom"], texte("a\xE9.tar"));
    std::set<std::string> noms;
    for (const auto& e : l.back()["fin"]["entrees"])
        noms.insert(zizuze::coquille::nom_de_texte(e["chemin"].get<std::string>()));
    EXPECT_EQ(noms, (std::set<std::string>{"un.txt", "Fr\xE8re.txt", "Fr\xE9re.txt"})) << l.back().dump();
    EXPECT_EQ(l.back()["fin"]["doublons"], false);

    // The input stays open while the extraction runs: its end would cancel it.
    const fs::path sortie = dossier / "sortie\xE8";
    const auto requete = nlohmann::json{{"op", "extraire"}, {"chemin", texte(autre)}, {"parent", texte(sortie)}}.dump();
    auto programme = dossier_build() / "bin" / "brenza-desktop";
    r = executer({"sh", "-c", "(printf '%s\\n' \"$1\"; sleep 10) | env -u DISPLAY -u WAYLAND_DISPLAY \"$0\" "
                              "--zizuze-archives-travail",
                  programme.string(), requete});
    l = lignes(r.sortie);
    ASSERT_FALSE(l.empty()) << r.erreurs;
    ASSERT_TRUE(l.back().contains("fin")) << l.back();
    std::set<std::string> extraits;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(sortie, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file())
            extraits.insert(it->path().filename().native() + "=" + lire_fichier(it->path()));
    EXPECT_EQ(extraits, (std::set<std::string>{"un.txt=un", "Fr\xE8re.txt=grave", "Fr\xE9re.txt=aigu"}))
        << l.back().dump();
}

namespace {

// The real program's worker (through the launcher users run) given an extraction of `archive`
// into `parent`: its pid and the write end of its input, which stays open as the program keeps it.
std::pair<pid_t, int> travailleur_extrayant(const fs::path& archive, const fs::path& parent,
                                           const std::string& conflit = "renommer")
{
    int tube[2];
    if (::pipe2(tube, O_CLOEXEC) != 0)
        return {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, tube[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string programme = programme_brenza().string(), role = "--zizuze-archives-travail";
    char* argv[] = {programme.data(), role.data(), nullptr};
    pid_t pid = 0;
    const int e = posix_spawn(&pid, programme.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(tube[0]);
    if (e != 0) {
        ::close(tube[1]);
        return {-1, -1};
    }
    const std::string requete = nlohmann::json{{"op", "extraire"}, {"chemin", archive.string()},
                                               {"parent", parent.string()}, {"mode", "vers"},
                                               {"conflit", conflit}}.dump() + "\n";
    EXPECT_EQ(::write(tube[1], requete.data(), requete.size()), static_cast<ssize_t>(requete.size()));
    return {pid, tube[1]};
}

// The worker extracting `archive` into `parent`, killed (SIGKILL) once `seuil` files are out.
void tuer_en_extrayant(const fs::path& archive, const fs::path& parent, std::size_t seuil)
{
    const auto [pid, entree] = travailleur_extrayant(archive, parent);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(attendre([&] { return fichiers_sous(parent, false) >= seuil; }, std::chrono::seconds(120)))
        << "l'extraction n'a pas avancé";
    ::kill(pid, SIGKILL);
    int statut = 0;
    ::waitpid(pid, &statut, 0);
    ::close(entree);
    EXPECT_LE(fichiers_sous(parent, true), 2u) << "fichiers finis laissés cachés";
}

} // namespace

// Extractions cut by a kill, one before the program starts and one while it runs: its start,
// and a later launch handed to it, each remove what was left hidden and tell the user which
// archive and folder were cut and how many files were kept.
TEST(ProgrammeTravailleur, ExtractionCoupeeDiteAuDemarrageSuivant)
{
    EnvironnementIsole env;
    DossierTemporaire d;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("BRENZA_URL", std::nullopt);
    env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    const fs::path journal_sans_tete = d / "sans-tete.txt";
    env.definir("ZIZUZE_SANS_TETE_JOURNAL", journal_sans_tete.string());
    // The notification read below is the French one.
    env.definir("LANGUAGE", std::nullopt);
    env.definir("LC_ALL", "fr_FR.UTF-8");
    zizuze::archives::essai::tar_petits_fichiers(d / "t.tar", 20000, 500, "photos");

    tuer_en_extrayant(d / "t.tar", d / "avant", 3000);
    const auto caches_avant = fichiers_sous(d / "avant", true);
    const auto gardes_avant = fichiers_sous(d / "avant", false);
    Lancement programme({programme_brenza().string()}, d / "journal.txt");
    ASSERT_TRUE(programme.lance());
    const auto debut = std::chrono::steady_clock::now();
    ASSERT_TRUE(attendre([&] { return fichiers_sous(d / "avant", true) == 0; }, std::chrono::seconds(60)))
        << programme.journal();
    std::printf("%zu fichier(s) caché(s) retiré(s) %lld ms après le lancement\n", caches_avant,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - debut).count()));
    EXPECT_EQ(fichiers_sous(d / "avant", false), gardes_avant);
    ASSERT_TRUE(attendre([&] { return programme.journal().find("extraction interrompue") != std::string::npos; },
                         std::chrono::seconds(60)))
        << programme.journal();

    tuer_en_extrayant(d / "t.tar", d / "pendant", 8000);
    const auto gardes_pendant = fichiers_sous(d / "pendant", false);
    auto seconde = executer({programme_brenza().string()});
    EXPECT_EQ(seconde.code, 0) << seconde.erreurs;
    ASSERT_TRUE(attendre([&] { return fichiers_sous(d / "pendant", true) == 0; }, std::chrono::seconds(60)))
        << programme.journal();
    ASSERT_TRUE(attendre([&] { return programme.journal().find((d / "pendant/t").string()) != std::string::npos; },
                         std::chrono::seconds(60)))
        << programme.journal();
    programme.arreter();

    std::vector<std::string> dites;
    for (const auto& l : lignes_fichier(journal_sans_tete))
        if (l.starts_with("notification Extraction interrompue : "))
            dites.push_back(l);
    ASSERT_EQ(dites.size(), 2u) << lire_fichier(journal_sans_tete);
    for (const auto& [ligne, dossier, gardes] : {std::tuple{dites[0], d / "avant/t", gardes_avant},
                                                 std::tuple{dites[1], d / "pendant/t", gardes_pendant}}) {
        EXPECT_NE(ligne.find("« t.tar » vers « " + dossier.string() + " »"), std::string::npos) << ligne;
        // What is told is what the start found under its name, of its size.
        EXPECT_NE(ligne.find(std::to_string(gardes) + " fichiers ont été gardés"), std::string::npos)
            << ligne << " (" << gardes << " visibles)";
    }
}

namespace {

// An ext4 image served by fuse2fs at `point`: a file system that makes no file without a name
// (O_TMPFILE fails with EOPNOTSUPP there, as on every FUSE file system) nor renames without
// replacing. Unmounted when the object goes; `impossible` says why it could not be mounted.
struct MontageFuse {
    fs::path point;
    std::string impossible;
    explicit MontageFuse(const fs::path& dossier) : point(dossier / "point")
    {
        const fs::path image = dossier / "fuse.img";
        fs::create_directories(point);
        ecrire_fichier(image, "");
        fs::resize_file(image, 256 << 20);
        if (auto r = executer({"mkfs.ext4", "-q", "-F", image.string()}); r.code != 0)
            impossible = "mkfs.ext4 : " + r.erreurs;
        else if (auto m = executer({"fuse2fs", image.string(), point.string()}); m.code != 0)
            impossible = "fuse2fs : " + m.erreurs;
        else
            monte = true;
    }
    ~MontageFuse()
    {
        // The daemon may still answer the last requests of a killed worker: a few tries, then
        // detached, so that the folder's removal never walks into the image.
        for (int essai = 0; monte && essai < 20; ++essai) {
            monte = executer({"umount", point.string()}).code != 0;
            if (monte)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (monte)
            executer({"umount", "-l", point.string()});
    }
    MontageFuse(const MontageFuse&) = delete;
    MontageFuse& operator=(const MontageFuse&) = delete;
    bool monte = false;
};

} // namespace

// Where no file can be made without a name, every extracted file is written under a hidden
// name and renamed once whole. Workers killed at several stages of an extraction, into new
// folders and over the user's files ("remplacer"): every file left under an archive's name
// holds the archive's bytes or, in "remplacer", the user's, and the next start tells for each
// cut extraction as many kept files as it left with the archive's bytes.
TEST(ProgrammeTravailleur, ExtractionCoupeeSansFichierSansNomDitCeQuiEstGarde)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a FUSE file system (CI runs as root)";
    if (!fs::exists("/dev/fuse"))
        GTEST_SKIP() << "no FUSE on this machine (/dev/fuse)";
    EnvironnementIsole env;
    DossierTemporaire d;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("BRENZA_URL", std::nullopt);
    env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    const fs::path journal_sans_tete = d / "sans-tete.txt";
    env.definir("ZIZUZE_SANS_TETE_JOURNAL", journal_sans_tete.string());
    env.definir("LANGUAGE", std::nullopt);
    env.definir("LC_ALL", "fr_FR.UTF-8");
    MontageFuse fuse(d.chemin());
    ASSERT_TRUE(fuse.monte) << fuse.impossible;
    {
        const int fd = ::open(fuse.point.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
        ASSERT_LT(fd, 0) << "fuse2fs makes files without a name here: the case is not shown";
        EXPECT_EQ(errno, EOPNOTSUPP);
    }
    constexpr int nombre = 4000;
    zizuze::archives::essai::tar_petits_fichiers(d / "t.tar", nombre, 300, "photos");
    auto relatif = [](int i) {
        char r[32];
        std::snprintf(r, sizeof r, "t/photos/d%02d/f%05d", i % 40, i);
        return std::string(r);
    };
    auto de_l_archive = [](int i) {
        char t[301];
        std::snprintf(t, sizeof t, "%0300d", i);
        return std::string(t);
    };
    auto de_l_utilisateur = [](int i) { return "à l'utilisateur " + std::to_string(i); };
    // The names not hidden in the archive's folders, read from the folders alone: fuse2fs gives
    // no entry types, and a look at each file through it would take longer than the extraction.
    auto noms_sous = [](const fs::path& parent) {
        std::size_t n = 0;
        for (int dossier = 0; dossier < 40; ++dossier) {
            char nom[16];
            std::snprintf(nom, sizeof nom, "d%02d", dossier);
            std::error_code ec;
            for (auto it = fs::directory_iterator(parent / "t/photos" / nom, ec); !ec && it != fs::directory_iterator();
                 it.increment(ec))
                n += !it->path().filename().string().starts_with('.');
        }
        return n;
    };

    struct Coupe {
        fs::path parent;
        bool remplacer;
    };
    std::vector<Coupe> coupes;
    for (const auto& [conflit, seuils] : {std::pair{std::string("renommer"), std::vector<std::size_t>{100, 1500, 2800}},
                                          std::pair{std::string("remplacer"), std::vector<std::size_t>{200, 1000}}}) {
        for (const std::size_t seuil : seuils) {
            SCOPED_TRACE(conflit + ", tué après " + std::to_string(seuil));
            const fs::path parent = fuse.point / (conflit + "-" + std::to_string(seuil));
            const bool remplacer = conflit == "remplacer";
            // In "remplacer" the user has a file of every other name.
            if (remplacer)
                for (int i = 0; i < nombre; i += 2) {
                    fs::create_directories((parent / relatif(i)).parent_path());
                    ecrire_fichier(parent / relatif(i), de_l_utilisateur(i));
                }
            const std::size_t avant = fichiers_sous(parent, false);
            const auto [pid, entree] = travailleur_extrayant(d / "t.tar", parent, conflit);
            ASSERT_GT(pid, 0);
            // At the end every archive name is there, beside the user's files.
            const std::size_t fin = avant + nombre / 2 + (remplacer ? 0 : nombre / 2);
            const auto vu = tuer_au_compte(pid, [&] { return noms_sous(parent); }, avant + seuil, fin,
                                           std::chrono::seconds(120));
            int statut = 0;
            ::waitpid(pid, &statut, 0);
            ::close(entree);
            ASSERT_TRUE(vu) << "l'extraction n'a pas avancé en 120 s";
            const std::size_t apres = fichiers_sous(parent, false);
            ASSERT_LT(apres, fin) << "fini avant d'être tué";
            coupes.push_back({parent, remplacer});
        }
    }

    // Every archive name holds the archive's bytes, or the user's own; the count of the
    // archive's is what the next start is to tell.
    auto gardes = [&](const Coupe& c) {
        std::size_t n = 0;
        for (int i = 0; i < nombre; ++i) {
            const fs::path f = c.parent / relatif(i);
            if (!fs::exists(f)) {
                EXPECT_FALSE(c.remplacer && i % 2 == 0) << f << " : le fichier de l'utilisateur a disparu";
                continue;
            }
            const std::string octets = lire_fichier(f);
            if (octets == de_l_archive(i))
                ++n;
            else
                EXPECT_TRUE(c.remplacer && i % 2 == 0 && octets == de_l_utilisateur(i))
                    << f << " : ni à l'archive ni à l'utilisateur";
        }
        return n;
    };
    for (const auto& c : coupes)
        gardes(c);

    Lancement programme({programme_brenza().string()}, d / "journal.txt");
    ASSERT_TRUE(programme.lance());
    auto dites = [&] {
        std::vector<std::string> r;
        for (const auto& l : lignes_fichier(journal_sans_tete))
            if (l.starts_with("notification Extraction interrompue : "))
                r.push_back(l);
        return r;
    };
    // The notifications reach their file as the program ends: the sweep is awaited in its log.
    ASSERT_TRUE(attendre(
        [&] {
            const std::string j = programme.journal();
            std::size_t n = 0;
            for (auto p = j.find("extraction interrompue"); p != std::string::npos; p = j.find("extraction interrompue", p + 1))
                ++n;
            return n >= coupes.size();
        },
        std::chrono::seconds(60)))
        << programme.journal();
    programme.arreter();
    const auto lignes = dites();
    ASSERT_EQ(lignes.size(), coupes.size()) << lire_fichier(journal_sans_tete);
    for (const auto& c : coupes) {
        SCOPED_TRACE(c.parent.string());
        EXPECT_EQ(fichiers_sous(c.parent, true), 0u) << "fichiers cachés laissés après le démarrage";
        const std::size_t n = gardes(c);
        const auto ligne = std::find_if(lignes.begin(), lignes.end(), [&](const std::string& l) {
            return l.find("« t.tar » vers « " + (c.parent / "t").string() + " »") != std::string::npos;
        });
        ASSERT_NE(ligne, lignes.end()) << lire_fichier(journal_sans_tete);
        EXPECT_NE(ligne->find(" : " + std::to_string(n) + " fichiers ont été gardés, "), std::string::npos)
            << *ligne << " (" << n << " fichiers de l'archive)";
    }
}

// Two entries whose names differ in one byte that is not UTF-8, in every format the engine
// reads: the worker lists them apart (the text form gives each name's bytes back) and
// extracts each under its own bytes. Real tools write the fixtures; RAR and LHA, which no
// tool here writes, are written by the test.
TEST(ProgrammeTravailleur, NomsNonUtf8ListesEtExtraitsDansChaqueFormat)
{
    EnvironnementIsole env;
    DossierTemporaire d;
    const std::string grave = "Fr\xE8re.txt", aigu = "Fr\xE9re.txt";
    const fs::path src = d / "src";
    fs::create_directories(src / "iso");
    for (const fs::path& dossier : {src, src / "iso"}) {
        ecrire_fichier(dossier / grave, "grave");
        ecrire_fichier(dossier / aigu, "aigu");
    }
    using zizuze::archives::test::lha_niveau2;
    struct Cas {
        std::string format;
        std::vector<std::string> commande;  // writes d/a.<format> from src; empty: written below
    };
    const std::vector<Cas> cas = {
        {"tar", {"bsdtar", "-cf", (d / "a.tar").string(), grave, aigu}},
        {"cpio", {"sh", "-c", "printf '" + grave + "\\n" + aigu + "\\n' | cpio -o -H newc > ../a.cpio"}},
        {"a", {"ar", "rcS", (d / "a.a").string(), grave, aigu}},
        {"iso", {"xorriso", "-as", "mkisofs", "-R", "-quiet", "-o", (d / "a.iso").string(), "iso"}},
        {"7z", {"7zz", "a", "-bd", (d / "a.7z").string(), grave, aigu}},
        {"rar", {}},
        {"lzh", {}},
    };
    ecrire_fichier(d / "a.rar", zizuze::archives::test::rar4_stocke({{grave, "grave"}, {aigu, "aigu"}}));
    ecrire_fichier(d / "a.lzh", lha_niveau2("", grave, "grave") + lha_niveau2("", aigu, "aigu") + std::string(1, '\0'));
    for (const auto& c : cas) {
        SCOPED_TRACE(c.format);
        if (!c.commande.empty()) {
            std::vector<std::string> commande = {"env", "-C", src.string()};
            commande.insert(commande.end(), c.commande.begin(), c.commande.end());
            auto z = executer(commande);
            ASSERT_EQ(z.code, 0) << z.erreurs;
        }
        const fs::path archive = d / ("a." + c.format);
        EXPECT_EQ(noms_listes(archive), (std::multiset<std::string>{grave, aigu}));
        const fs::path sortie = d / ("sortie-" + c.format);
        auto r = travailleur_jusqu_a_la_fin({{"op", "extraire"}, {"chemin", texte_de(archive)}, {"parent", texte_de(sortie)}});
        ASSERT_FALSE(fin_de(r).is_null()) << r.sortie << r.erreurs;
        std::set<std::string> noms;
        for (const auto& f : fichiers_sous(sortie))
            noms.insert(fs::path(f).filename().native());
        EXPECT_EQ(noms, (std::set<std::string>{grave + "=grave", aigu + "=aigu"})) << r.sortie;
    }

    // The extraction's report names the entries it held back in the same text form.
    ecrire_fichier(src / "Fr\xE8re.exe", "MZ");
    ecrire_fichier(src / "Fr\xE9re.exe", "MZ");
    auto z = executer({"env", "-C", src.string(), "bsdtar", "-cf", (d / "x.tar").string(), "Fr\xE8re.exe", "Fr\xE9re.exe"});
    ASSERT_EQ(z.code, 0) << z.erreurs;
    auto fin = fin_de(travailleur_jusqu_a_la_fin({{"op", "extraire"}, {"chemin", texte_de(d / "x.tar")},
                                                   {"parent", texte_de(d / "sortie-x")}, {"bloquerExecutables", true}}));
    ASSERT_FALSE(fin.is_null());
    std::set<std::string> bloques;
    for (const auto& b : fin["bloques"])
        bloques.insert(zizuze::coquille::nom_de_texte(b[0].get<std::string>()));
    EXPECT_EQ(bloques, (std::set<std::string>{"Fr\xE8re.exe", "Fr\xE9re.exe"})) << fin.dump();
}

// A new archive of files named with bytes that are not UTF-8 (given alone and in a folder)
// holds their own bytes: listed back apart by the worker, and by a peer tool under the same
// bytes. Zip names go without the UTF-8 flag; 7z (UTF-16 names) takes such a byte as U+EF00
// plus the byte, as the peer writes and reads it.
TEST(ProgrammeTravailleur, ArchivesCreeesAvecNomsNonUtf8)
{
    EnvironnementIsole env;
    DossierTemporaire d;
    const std::string grave = "Fr\xE8re.txt", aigu = "Fr\xE9re.txt";
    const fs::path src = d / "src", dossier = d / "src" / "dossier\xE8";
    fs::create_directories(dossier);
    for (const fs::path& p : {src, dossier}) {
        ecrire_fichier(p / grave, "grave");
        ecrire_fichier(p / aigu, "aigu");
    }
    const std::vector<std::string> sources = {texte_de(src / grave), texte_de(src / aigu), texte_de(dossier)};
    const std::set<std::string> attendus = {grave + "=grave", aigu + "=aigu", "dossier\xE8/" + grave + "=grave",
                                            "dossier\xE8/" + aigu + "=aigu"};
    for (std::string format : {"tgz", "zip", "7z"}) {
        SCOPED_TRACE(format);
        const fs::path archive = d / ("n." + format);
        auto r = travailleur_jusqu_a_la_fin({{"op", "creer"}, {"format", format}, {"sources", sources},
                                             {"sortie", texte_de(archive)}});
        ASSERT_FALSE(fin_de(r).is_null()) << r.sortie << r.erreurs;

        // The worker lists four files apart (zip names without the flag read in the old code page).
        auto noms = noms_listes(archive);
        EXPECT_EQ(std::set<std::string>(noms.begin(), noms.end()).size(), 4u);
        if (format != "zip") {
            std::set<std::string> sans_contenu;
            for (const auto& a : attendus)
                sans_contenu.insert(a.substr(0, a.find('=')));
            EXPECT_EQ(std::set<std::string>(noms.begin(), noms.end()), sans_contenu);
        }

        // The peer extracts each file under its own bytes.
        const fs::path pair = d / ("pair-" + format);
        fs::create_directories(pair);
        auto x = format == "7z" ? executer({"7zz", "x", "-bd", "-o" + pair.string(), archive.string()})
                                : executer({"bsdtar", "-xf", archive.string(), "-C", pair.string()});
        EXPECT_EQ(x.code, 0) << x.erreurs;
        EXPECT_EQ(fichiers_sous(pair), attendus);
    }
}

// The worker started through the launcher users run (which blocks the quit signals before the
// program loads): busy extracting, it is stopped by SIGTERM, as its parent and `kill` stop it.
TEST(ProgrammeTravailleur, UnSigtermArreteLeTravailleur)
{
    DossierTemporaire d;
    zizuze::archives::essai::tar_petits_fichiers(d / "t.tar", 8000, 500, "photos");
    const auto [pid, entree] = travailleur_extrayant(d / "t.tar", d / "sortie");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(attendre([&] { return fichiers_sous(d / "sortie", false) >= 200; }, std::chrono::seconds(120)))
        << "l'extraction n'a pas avancé";
    EXPECT_EQ(signaux_de_sortie_retenus(pid), std::vector<std::string>{});
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int statut = 0;
    const bool fini = attendre([&] { return ::waitpid(pid, &statut, WNOHANG) == pid; }, std::chrono::seconds(10));
    if (!fini) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &statut, 0);
    }
    ::close(entree);
    EXPECT_TRUE(fini) << "the worker did not end on SIGTERM within 10 s";
    EXPECT_TRUE(WIFSIGNALED(statut) && WTERMSIG(statut) == SIGTERM) << statut;
}

namespace {

// Drives one extraction of the real worker on a file system of its own, on a loop device over
// an image file, and copies the image the instant the worker answers, the file system still
// mounted: what a power cut at that instant leaves. The copy is checked by e2fsck as a start
// after a power cut would, and mounted: the files under the destination are given back, each
// path with a digest of its bytes, beside the worker's answer and e2fsck's status. Runs in a
// mount namespace of its own. {"impossible": why} when the machine cannot do it.
constexpr const char* coupure_au_moment_de_la_reponse = R"(
import hashlib, json, os, subprocess, sys
programme, base, genre, requete, avant = sys.argv[1], sys.argv[2], sys.argv[3], json.loads(sys.argv[4]), json.loads(sys.argv[5])
def lancer(*a):
    return subprocess.run(a, capture_output=True, text=True)
image, copie = os.path.join(base, genre + ".img"), os.path.join(base, genre + "-copie.img")
point, relu = os.path.join(base, "point"), os.path.join(base, "relu")
os.makedirs(point); os.makedirs(relu)
with open(image, "wb") as f:
    f.truncate(160 << 20)  # room for the files and the 50 MiB the extraction keeps free
r = lancer("mkfs." + genre, "-q", "-F", image)
if r.returncode != 0:
    print(json.dumps({"impossible": "mkfs." + genre + " : " + r.stderr.strip()})); sys.exit(0)
r = lancer("losetup", "--find", "--show", image)
if r.returncode != 0:
    print(json.dumps({"impossible": "pas de périphérique loop : " + r.stderr.strip()})); sys.exit(0)
boucle = r.stdout.strip()
sortie = {}
try:
    r = lancer("mount", "-t", genre, boucle, point)
    if r.returncode != 0:
        print(json.dumps({"impossible": "mount " + genre + " : " + r.stderr.strip()})); sys.exit(0)
    try:
        # The user's files, on the disk before the extraction starts.
        for chemin, contenu in avant.items():
            p = os.path.join(point, chemin)
            os.makedirs(os.path.dirname(p), exist_ok=True)
            open(p, "w").write(contenu)
        lancer("sync", "-f", point)
        requete["parent"] = point
        p = subprocess.Popen([programme, "--zizuze-archives-travail"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        p.stdin.write(json.dumps(requete).encode() + b"\n"); p.stdin.flush()
        for ligne in p.stdout:
            l = json.loads(ligne)
            if "fin" in l or "erreur" in l:
                # The worker answered: the machine stops now.
                subprocess.run(["cp", "--sparse=always", image, copie], check=True)
                sortie["reponse"] = l
                break
        p.stdin.close(); p.wait()
    finally:
        lancer("umount", point)
finally:
    lancer("losetup", "-d", boucle)
r = lancer("e2fsck", "-fy", copie)
sortie["e2fsck"], sortie["e2fsck_sortie"] = r.returncode, r.stdout[-2000:]
r = lancer("mount", "-t", genre, "-o", "loop,ro", copie, relu)
if r.returncode != 0:
    sortie["montage"] = r.stderr; print(json.dumps(sortie)); sys.exit(0)
try:
    fichiers = {}
    for racine, dossiers, noms in os.walk(relu):
        for n in noms:
            c = os.path.join(racine, n)
            if os.path.islink(c) or not os.path.isfile(c) or os.path.relpath(c, relu).startswith("lost+found"):
                continue
            fichiers[os.path.relpath(c, relu)] = hashlib.sha256(open(c, "rb").read()).hexdigest()
    sortie["fichiers"] = fichiers
finally:
    lancer("umount", relu)
print(json.dumps(sortie))
)";

// The archive's files as the tests below check them: relative path → bytes.
std::map<std::string, std::string> contenus_archive()
{
    std::map<std::string, std::string> r;
    for (int i = 0; i < 3000; ++i) {
        char nom[32];
        std::snprintf(nom, sizeof nom, "t/d%02d/f%04d", i % 30, i);
        r[nom] = std::string(1 + (i * 37) % 6000, static_cast<char>('a' + i % 26));
    }
    r["t/gros"] = std::string(3 << 20, 'g');
    return r;
}

} // namespace

// "Done" means on the disk: a power cut at the instant the worker answers loses nothing it
// extracted, on ext4 (whose journal commits every earlier change with one file's flush) and
// on ext2 (which has no journal: the whole file system is flushed). In "remplacer" every file
// of the user's that the archive holds is the archive's, whole.
TEST(ProgrammeTravailleur, FiniQuandLesFichiersSontSurLeDisque)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount loop-device images (CI runs as root)";
    if (!fs::exists("/dev/loop-control"))
        GTEST_SKIP() << "no loop devices on this machine (/dev/loop-control)";
    DossierTemporaire d;
    const auto contenus = contenus_archive();
    {
        nlohmann::json liste = nlohmann::json::object();
        for (const auto& [nom, octets] : contenus)
            liste[nom] = octets;
        ecrire_fichier(d / "contenus.json", liste.dump());
    }
    auto z = executer({"python3", "-c", R"(
import hashlib, io, json, sys, tarfile, zipfile
contenus = json.load(open(sys.argv[1]))
# "vers" extracts into a folder named after the archive: "t".
json.dump({"t/" + n: hashlib.sha256(o.encode()).hexdigest() for n, o in contenus.items()}, open(sys.argv[4], "w"))
with tarfile.open(sys.argv[2], "w:gz", compresslevel=1) as t:
    for nom, octets in contenus.items():
        b = octets.encode(); info = tarfile.TarInfo(nom); info.size = len(b); t.addfile(info, io.BytesIO(b))
with zipfile.ZipFile(sys.argv[3], "w") as z:
    for nom, octets in contenus.items(): z.writestr(nom, octets)
)",
                       (d / "contenus.json").string(), (d / "t.tar.gz").string(), (d / "t.zip").string(),
                       (d / "attendus.json").string()});
    ASSERT_EQ(z.code, 0) << z.erreurs;
    std::map<std::string, std::string> attendus;
    const auto lus = nlohmann::json::parse(lire_fichier(d / "attendus.json"));
    for (const auto& [nom, e] : lus.items())
        attendus[nom] = e.get<std::string>();

    int cas = 0;
    for (const std::string genre : {"ext4", "ext2"}) {
        for (const std::string conflit : {"renommer", "remplacer"}) {
            const std::string archive = conflit == "remplacer" ? "t.zip" : "t.tar.gz";
            SCOPED_TRACE(genre + ", " + conflit + ", " + archive);
            // In "remplacer" the user has a file of every other name, of another size.
            nlohmann::json avant = nlohmann::json::object();
            if (conflit == "remplacer")
                for (const auto& [nom, octets] : contenus)
                    if (nom.back() % 2 == 0)
                        avant["t/" + nom] = "à l'utilisateur, " + nom;
            const fs::path base = d / ("cas" + std::to_string(cas++));
            fs::create_directories(base);
            const nlohmann::json requete = {{"op", "extraire"}, {"chemin", (d / archive).string()},
                                            {"mode", "vers"}, {"conflit", conflit}};
            auto r = executer({"unshare", "-m", "--propagation", "private", "python3", "-c",
                               coupure_au_moment_de_la_reponse, programme_brenza().string(), base.string(), genre,
                               requete.dump(), avant.dump()});
            ASSERT_EQ(r.code, 0) << r.erreurs;
            const auto sortie = nlohmann::json::parse(r.sortie, nullptr, false);
            ASSERT_TRUE(sortie.is_object()) << r.sortie << r.erreurs;
            if (sortie.contains("impossible"))
                GTEST_SKIP() << sortie["impossible"].get<std::string>();
            ASSERT_TRUE(sortie.contains("reponse")) << sortie.dump();
            ASSERT_TRUE(sortie["reponse"].contains("fin")) << sortie["reponse"];
            EXPECT_LT(sortie["e2fsck"].get<int>(), 4) << sortie["e2fsck_sortie"];
            ASSERT_TRUE(sortie.contains("fichiers")) << sortie.dump();
            std::map<std::string, std::string> trouves;
            for (const auto& [nom, e] : sortie["fichiers"].items())
                trouves[nom] = e.get<std::string>();
            std::size_t manquants = 0, faux = 0;
            for (const auto& [nom, e] : attendus) {
                auto it = trouves.find(nom);
                if (it == trouves.end())
                    ++manquants;
                else if (it->second != e)
                    ++faux;
            }
            EXPECT_EQ(manquants, 0u) << "fichiers de l'archive absents après la coupure";
            EXPECT_EQ(faux, 0u) << "fichiers de l'archive sans leurs octets après la coupure";
            EXPECT_EQ(trouves.size(), attendus.size()) << "autre chose que l'archive sur le disque";
        }
    }
}

namespace {

// Runs one extraction of the real worker held by a pause from its start and let go by short
// steps: after each step, once a line shows the held count (two lines after the pause), the
// next step lets it run a little, the step lengthened or shortened to advance about a tenth
// each time (well under the quarter each band of the check is wide). What is judged is the count where the worker stood, not how fast it
// ran. Prints every line, each followed by whether it was read while held.
constexpr const char* extraction_par_pas = R"(
import json, subprocess, sys, time
p = subprocess.Popen([sys.argv[1], "--zizuze-archives-travail"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
def envoyer(t):
    try:
        p.stdin.write(t.encode() + b"\n"); p.stdin.flush()
    except BrokenPipeError:
        pass  # it ended: its last lines are still to be read
envoyer(sys.argv[2]); envoyer("pause")
pas, depuis_pause, avant, sortie = 0.1, 0, None, []
for ligne in p.stdout:
    l = json.loads(ligne)
    depuis_pause += 1
    tenu = depuis_pause >= 2
    sortie.append([l, tenu])
    if "fin" in l or "erreur" in l:
        break
    if not tenu or l["p"][1] == 0:
        continue
    part = l["p"][0] / l["p"][1]
    if avant is not None:
        if part - avant > 0.15: pas = max(pas / 2, 0.002)
        elif part - avant < 0.06: pas = min(pas * 2, 1.0)
    avant = part
    envoyer("reprendre"); time.sleep(pas); envoyer("pause")
    depuis_pause = 0
try:
    p.stdin.close()
except BrokenPipeError:
    pass
p.wait()
print(json.dumps(sortie))
)";

} // namespace

// A tar of 30,000 small files read in one pass, compressed with gzip (which declares its size)
// and with zstd through a pipe (which declares none): the progress counts the tar's bytes
// against their total, so that it rises through the quarters to the end instead of staying
// at the few percent the contents make of the stream, or reaching its end while a third of
// the files are still to come.
TEST(ProgrammeTravailleur, ExtractionEnUnePasseAvanceParLesQuarts)
{
    DossierTemporaire d;
    auto z = executer({"python3", "-c", R"(
import io, subprocess, sys, tarfile
def ecrire(t):
    for i in range(30000):
        donnees = b"%099d" % i
        info = tarfile.TarInfo("t/d%02d/f%05d" % (i % 30, i)); info.size = len(donnees)
        t.addfile(info, io.BytesIO(donnees))
with tarfile.open(sys.argv[1] + ".tar.gz", "w:gz", compresslevel=1) as t:
    ecrire(t)
zstd = subprocess.Popen(["zstd", "-q", "-1", "-o", sys.argv[1] + ".tar.zst"], stdin=subprocess.PIPE)
with tarfile.open(fileobj=zstd.stdin, mode="w|") as t:
    ecrire(t)
zstd.stdin.close(); sys.exit(zstd.wait())
)",
                       (d / "t").string()});
    ASSERT_EQ(z.code, 0) << z.erreurs;
    for (const std::string nom : {"t.tar.gz", "t.tar.zst"}) {
        SCOPED_TRACE(nom);
        const nlohmann::json requete = {{"op", "extraire"}, {"chemin", (d / nom).string()},
                                        {"parent", (d / ("x-" + nom)).string()}, {"mode", "vers"}};
        auto r = executer({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "python3", "-c", extraction_par_pas,
                           programme_brenza().string(), requete.dump()});
        ASSERT_EQ(r.code, 0) << r.erreurs;
        const auto l = nlohmann::json::parse(r.sortie, nullptr, false);
        ASSERT_TRUE(l.is_array() && l.size() >= 2) << r.sortie;
        ASSERT_TRUE(l.back()[0].contains("fin")) << l.back();
        EXPECT_EQ(l.back()[0]["fin"]["extraits"], 30000);
        const auto derniere = l[l.size() - 2][0]["p"];
        EXPECT_EQ(derniere[0], derniere[1]) << derniere;
        bool quart[3] = {false, false, false};
        std::uint64_t avant = 0;
        for (std::size_t i = 0; i + 1 < l.size(); ++i) {
            const auto& p = l[i][0]["p"];
            const std::uint64_t faits = p[0], total = p[1];
            EXPECT_GE(faits, avant) << p;
            EXPECT_LE(faits, total) << p;
            avant = faits;
            if (faits == 0 || !l[i][1].get<bool>() || faits == total)
                continue;
            const double part = static_cast<double>(faits) / static_cast<double>(total);
            for (int q = 0; q < 3; ++q)
                quart[q] = quart[q] || (part >= 0.25 * (q + 1) && part < 0.25 * (q + 2));
        }
        EXPECT_TRUE(quart[0] && quart[1] && quart[2]) << "25 % : " << quart[0] << ", 50 % : " << quart[1]
                                                      << ", 75 % : " << quart[2] << " sur " << l.size() << " lignes";
    }
}

// A disk that fails when the extracted files are written to it (an ext2 image whose backing
// file lies on a 4 MiB tmpfs: the data written back finds no room): the user is told that the
// files could not be written, not that the extraction is done.
TEST(ProgrammeTravailleur, EchecDeLEcritureSurLeDisqueEstDit)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount loop-device images (CI runs as root)";
    if (!fs::exists("/dev/loop-control"))
        GTEST_SKIP() << "no loop devices on this machine (/dev/loop-control)";
    DossierTemporaire d;
    fs::create_directories(d / "t");
    for (int i = 0; i < 8; ++i)
        ecrire_fichier(d / "t" / ("f" + std::to_string(i)), std::string(1 << 20, static_cast<char>('a' + i)));
    ASSERT_EQ(executer({"tar", "-C", d.chemin().string(), "-cf", (d / "t.tar").string(), "t"}).code, 0);
    const nlohmann::json requete = {{"op", "extraire"}, {"chemin", (d / "t.tar").string()}, {"mode", "vers"}};
    auto r = executer({"unshare", "-m", "--propagation", "private", "bash", "-c", R"(
set -u
base=$1 programme=$2 requete=$3
mkdir -p "$base/petit" "$base/point"
mount -t tmpfs -o size=4m tmpfs "$base/petit" || { echo '{"impossible": "tmpfs"}'; exit 0; }
truncate -s 96M "$base/petit/img"
mkfs.ext2 -q -F -b 4096 -N 2048 "$base/petit/img" || { echo '{"impossible": "mkfs.ext2"}'; exit 0; }
boucle=$(losetup --find --show "$base/petit/img") || { echo '{"impossible": "pas de périphérique loop"}'; exit 0; }
mount -t ext2 "$boucle" "$base/point" || { losetup -d "$boucle"; echo '{"impossible": "mount ext2"}'; exit 0; }
python3 -c '
import json, subprocess, sys
p = subprocess.Popen([sys.argv[1], "--zizuze-archives-travail"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
r = json.loads(sys.argv[2]); r["parent"] = sys.argv[3]
p.stdin.write(json.dumps(r).encode() + b"\n"); p.stdin.flush()
for ligne in p.stdout:
    l = json.loads(ligne)
    if "fin" in l or "erreur" in l:
        print(json.dumps(l)); break
p.stdin.close(); p.wait()
' "$programme" "$requete" "$base/point"
umount -l "$base/point"; losetup -d "$boucle"; umount -l "$base/petit"
)",
                       "bash", d.chemin().string(), programme_brenza().string(), requete.dump()});
    ASSERT_EQ(r.code, 0) << r.erreurs;
    const auto l = nlohmann::json::parse(r.sortie, nullptr, false);
    ASSERT_TRUE(l.is_object()) << r.sortie << r.erreurs;
    if (l.contains("impossible"))
        GTEST_SKIP() << l["impossible"].get<std::string>();
    ASSERT_TRUE(l.contains("erreur")) << l;
    EXPECT_EQ(l["erreur"]["code"], "es") << l;
    EXPECT_TRUE(l["erreur"]["detail"].get<std::string>().starts_with("écriture sur le disque : ")) << l;
}
