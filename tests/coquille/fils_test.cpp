#include "coquille/fils/sorties.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zizuze::coquille;
using zizuze::plateforme::Verrou;
using zizuze::test::DossierTemporaire;
using zizuze::test::ecrire_fichier;
using zizuze::test::outil_present;

extern char** environ;

namespace {

// A real child process whose standard output (1) or error output (2) is a pipe that we
// read; its other streams go to /dev/null.
struct Enfant {
    pid_t pid = -1;
    int fd = -1;

    Enfant(const std::vector<std::string>& argv, int flux)
    {
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, flux == 1 ? 2 : 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, p[1], flux);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // Children get the default SIGPIPE back, as a shell would give them.
        posix_spawnattr_t attributs;
        posix_spawnattr_init(&attributs);
        sigset_t defauts;
        sigemptyset(&defauts);
        sigaddset(&defauts, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributs, &defauts);
        posix_spawnattr_setflags(&attributs, POSIX_SPAWN_SETSIGDEF);
        int r = posix_spawnp(&pid, args[0], &actions, &attributs, args.data(), environ);
        posix_spawnattr_destroy(&attributs);
        posix_spawn_file_actions_destroy(&actions);
        ::close(p[1]);
        if (r != 0)
            throw std::runtime_error("spawn");
        fd = p[0];
    }

    // Exit status (or 128 + signal).
    int attendre()
    {
        int statut = 0;
        while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(statut) ? WEXITSTATUS(statut) : 128 + WTERMSIG(statut);
    }
};

Enfant shell(const std::string& script, int flux) { return Enfant({"sh", "-c", script}, flux); }

} // namespace

TEST(SortieVersCanal, ToutArriveEtLaFinEstVue)
{
    auto [emetteur, recepteur] = canal<MorceauSortie>(4);
    Enfant e = shell("seq 1 300000", 1);
    std::thread t(fil_sortie_vers_canal, e.fd, std::move(emetteur));
    std::string recu;
    std::size_t morceaux = 0;
    while (auto m = recepteur.recevoir()) {
        ASSERT_TRUE(*m) << m->error();
        ASSERT_LE((*m)->size(), 65536u);
        recu.append((*m)->begin(), (*m)->end());
        ++morceaux;
    }
    t.join();
    EXPECT_EQ(e.attendre(), 0);
    EXPECT_EQ(recu, zizuze::test::executer({"seq", "1", "300000"}).sortie);
    EXPECT_GT(morceaux, 1u);
}

TEST(SortieVersCanal, EnfantMuetEtRecepteurParti)
{
    {
        auto [emetteur, recepteur] = canal<MorceauSortie>();
        Enfant e({"true"}, 1);
        std::thread t(fil_sortie_vers_canal, e.fd, std::move(emetteur));
        EXPECT_FALSE(recepteur.recevoir().has_value());
        t.join();
        EXPECT_EQ(e.attendre(), 0);
    }
    // The receiver leaves after one chunk: the reader stops and closes the pipe, so the
    // endless child ends on a broken pipe instead of hanging.
    auto [emetteur, recepteur] = canal<MorceauSortie>(1);
    Enfant e({"yes"}, 1);
    std::thread t(fil_sortie_vers_canal, e.fd, std::move(emetteur));
    ASSERT_TRUE(recepteur.recevoir());
    recepteur.fermer();
    t.join();
    EXPECT_EQ(e.attendre(), 128 + SIGPIPE);
}

TEST(LireErreurs, GardeLesPremiers4096OctetsSansBloquerLEnfant)
{
    Enfant muet({"true"}, 2);
    EXPECT_EQ(fil_lire_erreurs(muet.fd), "");
    EXPECT_EQ(muet.attendre(), 0);

    // 10 MB of errors: the child must be able to write them all and end.
    Enfant bavard = shell("head -c 10485760 /dev/zero | tr '\\0' e >&2; exit 3", 2);
    std::string erreurs;
    std::thread t([&] { erreurs = fil_lire_erreurs(bavard.fd); });
    EXPECT_EQ(bavard.attendre(), 3);
    t.join();
    EXPECT_EQ(erreurs, std::string(4096, 'e'));

    Enfant invalide = shell("printf 'caf\\351' >&2", 2);
    EXPECT_EQ(fil_lire_erreurs(invalide.fd), "caf\xEF\xBF\xBD");
    invalide.attendre();
}

TEST(ProgressionFfmpeg, LignesDeProgression)
{
    auto progression = std::make_shared<Verrou<ProgressionConversion>>();
    progression->verrouiller()->message = "préparation";
    Enfant e = shell("printf 'frame=1\\nout_time_us=N/A\\nout_time_us= 500000 \\nprogress=continue\\n'", 1);
    fil_progression_ffmpeg(e.fd, 1.0, progression);
    e.attendre();
    EXPECT_EQ(progression->verrouiller()->pourcentage, 50);
    EXPECT_EQ(progression->verrouiller()->message, std::nullopt);

    // A duration of 0 never sets a percentage; a value beyond the end stops at 99.
    progression->verrouiller()->message = "garde";
    Enfant zero = shell("printf 'out_time_us=500000\\n'", 1);
    fil_progression_ffmpeg(zero.fd, 0.0, progression);
    zero.attendre();
    EXPECT_EQ(progression->verrouiller()->message, "garde");
    Enfant loin = shell("printf 'out_time_us=9000000\\nout_time_us=-5'", 1);
    fil_progression_ffmpeg(loin.fd, 2.0, progression);
    loin.attendre();
    EXPECT_EQ(progression->verrouiller()->pourcentage, 0);  // the last line (negative) wins, at 0
}

TEST(ProgressionFfmpeg, VraiFfmpeg)
{
    if (!outil_present("ffmpeg"))
        GTEST_SKIP() << "ffmpeg absent";
    auto progression = std::make_shared<Verrou<ProgressionConversion>>();
    Enfant e({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
              "testsrc=duration=2:size=32x32:rate=10", "-f", "null", "-", "-progress", "pipe:1", "-nostats"},
             1);
    fil_progression_ffmpeg(e.fd, 20.0, progression);
    EXPECT_EQ(e.attendre(), 0);
    EXPECT_GE(progression->verrouiller()->pourcentage, 9);
    EXPECT_LE(progression->verrouiller()->pourcentage, 10);
}

TEST(Parcours, CompterLaSortie)
{
    auto suivi = std::make_shared<Verrou<SuiviParcours>>();
    Enfant e = shell("head -c 3000001 /dev/zero", 1);
    fil_compter_sortie(e.fd, suivi);
    EXPECT_EQ(e.attendre(), 0);
    EXPECT_EQ(suivi->verrouiller()->octets, 3000001u);
}

TEST(Parcours, SurveillerFfmpeg)
{
    DossierTemporaire d;
    std::string script;
    script += "out_time_us=2500000\nout_time_us=N/A\n  out_time_us=1000000  \nout_time_us=nan\n";
    script += "[matroska @ 0x1] Unknown-sized element at 0x1 inside parent with finite size\n";
    script += "Truncating packet of size 5000 to 12\n";
    script += std::string(500, 'z') + " File ended prematurely\n";
    for (int i = 0; i < 8; ++i)
        script += "Invalid data found when processing input " + std::to_string(i) + "\n";
    script += "frame=  10 fps=0.0 q=-0.0 size=N/A\n";
    ecrire_fichier(d / "erreurs.txt", script);
    // Ten megabytes of bytes that are not text and hold no line feed come first: the reader
    // keeps reading and still sees the lines after them.
    Enfant e = shell("head -c 10485760 /dev/zero | tr '\\0' '\\377' >&2; printf '\\n' >&2; cat '" +
                         (d / "erreurs.txt").string() + "' >&2",
                     2);
    auto suivi = std::make_shared<Verrou<SuiviParcours>>();
    fil_surveiller_ffmpeg(e.fd, suivi);
    EXPECT_EQ(e.attendre(), 0);
    auto g = suivi->verrouiller();
    EXPECT_DOUBLE_EQ(g->temps_sortie, 2.5);
    ASSERT_EQ(g->erreurs.size(), 8u);
    EXPECT_EQ(g->erreurs[0].rfind("[matroska", 0), 0u);
    EXPECT_EQ(g->erreurs[2], std::string(300, 'z'));
    EXPECT_EQ(g->erreurs[7], "Invalid data found when processing input 4");
}

TEST(Parcours, VraiFfmpegSurUnFichierAbime)
{
    if (!outil_present("ffmpeg"))
        GTEST_SKIP() << "ffmpeg absent";
    DossierTemporaire d;
    ecrire_fichier(d / "film.mkv", "ceci n'est pas une vidéo");
    Enfant e({"ffmpeg", "-hide_banner", "-nostdin", "-i", (d / "film.mkv").string(), "-f", "null", "-"}, 2);
    auto suivi = std::make_shared<Verrou<SuiviParcours>>();
    fil_surveiller_ffmpeg(e.fd, suivi);
    EXPECT_NE(e.attendre(), 0);
    auto g = suivi->verrouiller();
    ASSERT_FALSE(g->erreurs.empty());
    EXPECT_NE(g->erreurs.back().find("Invalid data found"), std::string::npos) << g->erreurs.back();
}

TEST(JournalFfmpeg, GardeLes16DernieresLignes)
{
    auto trainee = std::make_shared<Verrou<TraineeJournal>>();
    Enfant e = shell("for i in $(seq 1 20); do echo \"ligne $i\" >&2; done; printf '%0400d' 0 >&2", 2);
    ASSERT_TRUE(lancer_fil_journal_ffmpeg(e.fd, trainee));
    EXPECT_EQ(e.attendre(), 0);
    // The reader ends shortly after the child; wait for the last (unterminated) line.
    auto fini = [&] {
        auto g = trainee->verrouiller();
        return !g->empty() && g->back().size() == 300;
    };
    for (const auto limite_attente = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         (!fini()) && std::chrono::steady_clock::now() < limite_attente;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto g = trainee->verrouiller();
    ASSERT_EQ(g->size(), 16u);
    EXPECT_EQ(g->front(), "ligne 6");
    EXPECT_EQ((*g)[14], "ligne 20");
    EXPECT_EQ(g->back(), std::string(300, '0'));
}

TEST(Flottants, LectureDesNombres)
{
    EXPECT_EQ(detail::lire_flottant("2500000"), 2500000.0);
    EXPECT_EQ(detail::lire_flottant("-1.5e3"), -1500.0);
    EXPECT_EQ(detail::lire_flottant("+.5"), 0.5);
    EXPECT_EQ(detail::lire_flottant("5."), 5.0);
    EXPECT_TRUE(std::isinf(*detail::lire_flottant("inf")));
    EXPECT_TRUE(std::isnan(*detail::lire_flottant("NaN")));
    for (const char* refus : {"", "N/A", "0x10", " 5", "5 ", "1e", ".", "+", "1.2.3"})
        EXPECT_EQ(detail::lire_flottant(refus), std::nullopt) << refus;
}
