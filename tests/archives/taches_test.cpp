// Background tasks through the page's commands: a task that ends, pause and resume, a
// cancel, a worker that dies or stops answering, and the guards on task and window.
#include "commun.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <future>
#include <thread>
#include <unistd.h>

#include "../cadre/essai.hpp"
#include "archives/mod/taches.hpp"
#include "cadre/aiguillage.hpp"
#include "plateforme/enfants.hpp"

using namespace zizuze;
using namespace zizuze::archives;
using namespace zizuze::archives::essai;
using namespace std::chrono_literals;

namespace {

constexpr cadre::LigneCommande TABLE[] = {
    {"archives_montrer", cadre::Mode::synchrone, archives_montrer},
    {"archives_tache", cadre::Mode::synchrone, archives_tache},
    {"archives_tache_annuler", cadre::Mode::synchrone, archives_tache_annuler},
    {"archives_tache_pause", cadre::Mode::synchrone, archives_tache_pause},
};

test::ReglagesEssai reglages()
{
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) {
        c.gerer<Archives>();
        c.gestionnaire_ipc([](cadre::Appel&& a) { return cadre::aiguiller(TABLE, std::move(a)); });
    };
    return r;
}

class Taches : public ::testing::Test {
protected:
    Taches()
    {
        essai.fenetre("archives-a");
        essai.fenetre("archives-b");
    }

    Archives& archives() { return *essai.appli().etat<Archives>(); }

    // The answer's JSON value, or the error text as a JSON string.
    nlohmann::json appeler(const std::string& commande, nlohmann::json corps, const std::string& fenetre = "archives-a")
    {
        auto r = essai.appeler(fenetre, commande, std::move(corps));
        if (r.sorte == cadre::ReponseIpc::Sorte::erreur)
            return {{"echec", r.erreur}};
        if (r.sorte == cadre::ReponseIpc::Sorte::texte_json)
            return nlohmann::json::parse(r.texte_json);
        return r.valeur;
    }

    nlohmann::json vue(const std::string& id) { return appeler("archives_tache", {{"id", id}}); }

    // Polls the view until the predicate holds (at most 60 s).
    template <class P>
    nlohmann::json attendre(const std::string& id, P p)
    {
        auto limite = std::chrono::steady_clock::now() + 60s;
        nlohmann::json v = vue(id);
        while (!p(v) && std::chrono::steady_clock::now() < limite) {
            std::this_thread::sleep_for(20ms);
            v = vue(id);
        }
        return v;
    }

    nlohmann::json attendre_fin(const std::string& id)
    {
        return attendre(id, [](const nlohmann::json& v) {
            return v.value("etat", "") != "en-cours" && v.value("etat", "") != "pause";
        });
    }

    pid_t pid(const std::string& id)
    {
        auto t = archives().taches.verrouiller()->at(id);
        auto c = t->champs.verrouiller();
        return c->travailleur ? c->travailleur->pid() : -1;
    }

    std::string lancer(const std::string& genre, nlohmann::json requete,
                       std::optional<fs::path> chemin = std::nullopt)
    {
        auto id = lancer_tache_archives(archives(), genre, "a", requete, std::move(chemin));
        EXPECT_TRUE(id) << id.error();
        return id.value_or("");
    }

    test::AppliEssai essai{reglages()};
    DossierTemporaire d;
};

// A tar.zst of one file of zeros, 1 GiB unpacked: long enough to act on it mid-way.
void archive_longue(const fs::path& dossier)
{
    outil(dossier, {"truncate", "-s", "1G", "zeros"});
    outil(dossier, {"sh", "-c", "tar -cf - zeros | zstd -q -1 -T0 -o long.tar.zst && rm zeros"});
}

} // namespace

TEST_F(Taches, UneExtractionFinieSeLitSansCheminsComplets)
{
    python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('a.txt', 'un')
)",
           {(d / "a.zip").string()});
    auto id = lancer("extraire",
                     {{"op", "extraire"}, {"chemin", (d / "a.zip").string()}, {"parent", d.chemin().string()}, {"mode", "vers"}},
                     d.chemin());
    ASSERT_EQ(id.size(), 20u);
    auto v = attendre_fin(id);
    EXPECT_EQ(v["etat"], "fini") << v;
    EXPECT_EQ(v["genre"], "extraire");
    EXPECT_EQ(v["rapport"]["dossier"], "a");
    EXPECT_EQ(v["rapport"]["extraits"], 1);
    EXPECT_FALSE(v["rapport"].contains("dest"));
    EXPECT_FALSE(v["rapport"].contains("premier"));
    EXPECT_FALSE(v.contains("erreur"));
    EXPECT_EQ(lire_fichier(d / "a/a.txt"), "un");
    // Frozen once ended; pausing or cancelling an ended task changes nothing.
    EXPECT_EQ(appeler("archives_tache_pause", {{"id", id}, {"pause", true}}), nullptr);
    EXPECT_EQ(appeler("archives_tache_annuler", {{"id", id}}), nullptr);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(vue(id), v);
    // Shown: the first item extracted.
    EXPECT_EQ(appeler("archives_montrer", {{"id", id}}), nullptr);
    EXPECT_EQ(essai.moteur().revelations(), std::vector<std::string>{(d / "a/a.txt").string()});
    fs::remove(d / "a/a.txt");
    EXPECT_TRUE(appeler("archives_montrer", {{"id", id}})["echec"].get<std::string>().starts_with("es:"));

    // The guards.
    EXPECT_EQ(appeler("archives_tache", {{"id", id}}, "archives-b"), nlohmann::json({{"echec", "es:tâche d'une autre fenêtre"}}));
    EXPECT_EQ(appeler("archives_tache", {{"id", "0123"}}), nlohmann::json({{"echec", "es:tâche inconnue"}}));

    // A test task has nothing to show.
    auto t = lancer("tester", {{"op", "tester"}, {"chemin", (d / "a.zip").string()}});
    auto vt = attendre_fin(t);
    EXPECT_EQ(vt["etat"], "fini") << vt;
    EXPECT_EQ(vt["rapport"]["extraits"], 1);
    EXPECT_EQ(vt["rapport"]["dossier"], "");
    EXPECT_EQ(appeler("archives_montrer", {{"id", t}}), nlohmann::json({{"echec", "es:rien à montrer"}}));

    // A worker that fails says why.
    auto e = lancer("extraire", {{"op", "extraire"}, {"chemin", (d / "absent.zip").string()}, {"parent", d.chemin().string()}});
    auto ve = attendre_fin(e);
    EXPECT_EQ(ve["etat"], "erreur");
    EXPECT_EQ(ve["erreur"]["code"], "es") << ve;
}

TEST_F(Taches, PauseReprisePuisTravailleurTueEnCours)
{
    archive_longue(d.chemin());
    auto requete = nlohmann::json{{"op", "extraire"}, {"chemin", (d / "long.tar.zst").string()},
                                  {"parent", (d / "x").string()}, {"accordBombe", true}};
    auto id = lancer("extraire", requete);
    ASSERT_EQ(appeler("archives_tache_pause", {{"id", id}, {"pause", true}}), nullptr);
    EXPECT_EQ(vue(id)["etat"], "pause");
    ASSERT_EQ(appeler("archives_tache_pause", {{"id", id}, {"pause", false}}), nullptr);
    EXPECT_EQ(vue(id)["etat"], "en-cours");
    auto v = attendre(id, [](const nlohmann::json& v) { return v["octetsFaits"].get<std::uint64_t>() > 0; });
    ASSERT_EQ(v["etat"], "en-cours") << v;
    appeler("archives_tache_pause", {{"id", id}, {"pause", true}});
    // Paused, it stands still once the progress already under way is in (however late a busy
    // machine delivers it); a task that went on would never stand still.
    auto avant = vue(id)["octetsFaits"];
    for (const auto limite = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < limite;) {
        std::this_thread::sleep_for(400ms);
        v = vue(id);
        if (v["octetsFaits"] == avant)
            break;
        avant = v["octetsFaits"];
    }
    EXPECT_EQ(v["octetsFaits"], avant);
    EXPECT_LT(v["octetsFaits"].get<std::uint64_t>(), 1u << 30);
    EXPECT_EQ(v["fichier"], "zeros");

    // Killed from outside mid-way: a failed task, and no file under its final name.
    ASSERT_GT(pid(id), 0);
    ::kill(pid(id), SIGKILL);
    v = attendre_fin(id);
    EXPECT_EQ(v["etat"], "erreur");
    EXPECT_EQ(v["erreur"], nlohmann::json({{"code", "corrompue"}, {"detail", "le travail s'est arrêté (archive illisible)"}}));
    EXPECT_FALSE(fs::exists(d / "x/zeros"));
    for (const auto& n : arborescence(d / "x"))
        EXPECT_TRUE(n.ends_with(".zizuze-part")) << n;

    // Cancelled while paused: the worker answers "annule" at once.
    auto a = lancer("extraire", requete);
    appeler("archives_tache_pause", {{"id", a}, {"pause", true}});
    EXPECT_EQ(appeler("archives_tache_annuler", {{"id", a}}), nullptr);
    v = attendre_fin(a);
    EXPECT_EQ(v["etat"], "annule");
    EXPECT_EQ(v["erreur"], nlohmann::json({{"code", "annule"}, {"detail", ""}}));

    // A worker that no longer answers is killed by the watchdog after 4 s.
    auto s = lancer("extraire", requete);
    ::kill(pid(s), SIGSTOP);
    auto debut = std::chrono::steady_clock::now();
    appeler("archives_tache_annuler", {{"id", s}});
    v = attendre_fin(s);
    EXPECT_GE(std::chrono::steady_clock::now() - debut, 3900ms);
    EXPECT_EQ(v["etat"], "annule");
    EXPECT_EQ(v["erreur"], nlohmann::json({{"code", "annule"}, {"detail", ""}}));
    EXPECT_FALSE(fs::exists(d / "x/zeros"));
}

// A worker that wrote its last line and does not end: the task reads as ended at once, and
// the worker is killed after a short grace instead of holding the task.
TEST_F(Taches, TravailleurQuiNeFinitPasApresSaDerniereLigne)
{
    plateforme::DemandeEnfant demande;
    demande.arguments = {"sleep", "600"};
    auto enfant = plateforme::lancer_enfant(demande);
    ASSERT_TRUE(enfant);
    int tuyau[2];
    ASSERT_EQ(::pipe2(tuyau, O_CLOEXEC), 0);
    const std::string ligne = "{\"fin\":{\"extraits\":1}}\n";
    ASSERT_EQ(::write(tuyau[1], ligne.data(), ligne.size()), static_cast<ssize_t>(ligne.size()));
    ::close(tuyau[1]);
    auto tache = std::make_shared<TacheArchives>();
    {
        auto c = tache->champs.verrouiller();
        c->fenetre = "a";
        c->genre = "tester";
        c->debut = std::chrono::steady_clock::now();
        c->travailleur = std::make_unique<ProcessusTravailleur>(*enfant, -1);
    }
    (*archives().taches.verrouiller())["t"] = tache;

    std::thread suivi(suivre_travailleur, tache, LecteurLignes(tuyau[0]));
    auto vu = std::async(std::launch::async, [&] { return attendre_fin("t"); });
    const bool a_temps = vu.wait_for(1s) == std::future_status::ready;
    if (!a_temps)
        ::kill(*enfant, SIGKILL);  // lets the test end
    suivi.join();
    EXPECT_TRUE(a_temps);
    auto v = vu.get();
    EXPECT_EQ(v["etat"], "fini") << v;
    EXPECT_EQ(v["rapport"]["extraits"], 1) << v;
    EXPECT_NE(::kill(*enfant, 0), 0) << "killed and collected";
}

namespace {

// A shell command run for its effect; its status.
int sh(const std::string& commande)
{
    return zizuze::test::executer({"sh", "-c", commande}).code;
}

} // namespace

// A disk that writes slowly: an ext4 image (with room for the 50 MiB an extraction keeps
// free) on a loop device held to 1 MB/s for this process
// and its workers by the io controller, so that writing 8 MB of extracted files lasts seconds
// after the extraction itself. The task says it writes to the disk meanwhile; the user's
// cancel then does not kill it; and when it says done, its files are on the disk (the image
// copied at that instant, checked and mounted, holds them all).
TEST_F(Taches, DisqueLentLaTacheAttendSesFichiersSurLeDisque)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a loop-device image and the io controller (CI runs as root)";
    const fs::path groupes = "/sys/fs/cgroup/blkio";
    if (!fs::exists("/dev/loop-control") || !fs::exists(groupes / "blkio.throttle.write_bps_device"))
        GTEST_SKIP() << "no loop devices or no io controller (cgroup v1 blkio) on this machine";
    const fs::path image = d / "disque.img", point = d / "point";
    fs::create_directories(point);
    ASSERT_EQ(sh("truncate -s 160M '" + image.string() + "' && mkfs.ext4 -q -F '" + image.string() + "'"), 0);
    auto boucle = zizuze::test::executer({"losetup", "--find", "--show", image.string()});
    if (boucle.code != 0)
        GTEST_SKIP() << "no free loop device: " << boucle.erreurs;
    const std::string peripherique = boucle.sortie.substr(0, boucle.sortie.find('\n'));
    struct stat st{};
    ASSERT_EQ(::stat(peripherique.c_str(), &st), 0);
    const fs::path groupe = groupes / ("zizuze-essai-" + std::to_string(::getpid()));
    struct Rangement {
        std::function<void()> f;
        ~Rangement() { f(); }
    } rangement{[&] {
        sh("echo " + std::to_string(::getpid()) + " > " + (groupes / "cgroup.procs").string());
        ::rmdir(groupe.c_str());
        sh("umount -l '" + point.string() + "'; losetup -d " + peripherique);
    }};
    ASSERT_EQ(sh("mount -t ext4 " + peripherique + " '" + point.string() + "'"), 0);
    fs::create_directories(groupe);
    ASSERT_EQ(sh("echo " + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)) + " 1048576 > " +
                 (groupe / "blkio.throttle.write_bps_device").string()),
              0);
    ASSERT_EQ(sh("echo " + std::to_string(::getpid()) + " > " + (groupe / "cgroup.procs").string()), 0);

    fs::create_directories(d / "t");
    for (int i = 0; i < 8; ++i)
        ecrire_fichier(d / "t" / ("f" + std::to_string(i)), std::string(1 << 20, static_cast<char>('a' + i)));
    outil(d.chemin(), {"tar", "-cf", "t.tar", "t"});
    auto id = lancer("extraire", {{"op", "extraire"}, {"chemin", (d / "t.tar").string()},
                                  {"parent", point.string()}, {"mode", "vers"}});
    auto v = attendre(id, [](const nlohmann::json& v) {
        return v.value("ecritureDisque", false) || (v.value("etat", "") != "en-cours");
    });
    ASSERT_TRUE(v.value("ecritureDisque", false)) << "the task never said it writes to the disk: " << v;
    EXPECT_EQ(appeler("archives_tache_annuler", {{"id", id}}), nullptr);
    v = attendre_fin(id);
    // The machine stops the instant the task is seen ended.
    ASSERT_EQ(sh("cp --sparse=always '" + image.string() + "' '" + (d / "copie.img").string() + "'"), 0);
    EXPECT_EQ(v["etat"], "fini") << v;
    EXPECT_EQ(v["rapport"]["extraits"], 8) << v;
    EXPECT_FALSE(v.value("ecritureDisque", true)) << v;
    EXPECT_LT(sh("e2fsck -fy '" + (d / "copie.img").string() + "' > /dev/null"), 4);
    fs::create_directories(d / "relu");
    ASSERT_EQ(sh("mount -t ext4 -o loop,ro '" + (d / "copie.img").string() + "' '" + (d / "relu").string() + "'"), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(lire_fichier(d / "relu/t/t" / ("f" + std::to_string(i))), std::string(1 << 20, static_cast<char>('a' + i)))
            << "f" << i;
    sh("umount '" + (d / "relu").string() + "'");
}
