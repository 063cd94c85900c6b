// System sound through the command dispatcher, from a PulseAudio server of the test's own
// (null sink at 44.1 kHz): a tone played with paplay comes back as 48 kHz stereo packets.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include <nlohmann/json.hpp>

#include "commun.hpp"

extern char** environ;

using namespace zizuze;
using namespace essai_capture;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

pid_t lancer(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

void finir(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int statut = 0;
    waitpid(pid, &statut, 0);
}

} // namespace

TEST(SonSysteme, TonaliteEn48kHzStereo)
{
    test::AppliEssai essai(reglages());
    auto journal = activer_journal(essai);
    essai.fenetre("main");
    auto prise = essai.env().temporaire() / "pulse-native";
    essai.env().definir("PULSE_SERVER", "unix:" + prise.string());

    // Without a server: a clear refusal, logged.
    auto sans = essai.appeler("main", "son_mac_demarrer", json::object());
    ASSERT_EQ(sans.sorte, cadre::ReponseIpc::Sorte::erreur);
    EXPECT_NE(sans.erreur.find("serveur de son injoignable"), std::string::npos) << sans.erreur;

    pid_t serveur = lancer({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                            "--log-target=stderr", "--log-level=error", "-L", "module-null-sink sink_name=essai",
                            "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + prise.string()});
    auto pret = std::chrono::steady_clock::now() + 15s;
    while (test::executer({"pactl", "info"}).code != 0 && std::chrono::steady_clock::now() < pret)
        std::this_thread::sleep_for(100ms);
    if (test::executer({"pactl", "info"}).code != 0) {
        finir(serveur);
        FAIL() << "le serveur de son d'essai ne répond pas en 15 s";
    }

    auto tonalite = essai.env().temporaire() / "la.wav";
    ASSERT_EQ(test::executer({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tonalite.string(), "synth", "3",
                              "sine", "440", "vol", "0.5"})
                  .code,
              0);

    auto r = essai.appeler("main", "son_mac_demarrer", json::object());
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    ASSERT_EQ(r.valeur, (json{{"canaux", 2}, {"frequence", 48000}, {"session", 2}})); // 1 went to the failed start
    EXPECT_EQ(erreur(essai.appeler("main", "son_mac_lire", json{{"attenteMs", 0}, {"session", 7}})),
              "aucune capture du son en cours");

    pid_t lecteur = lancer({"paplay", tonalite.string()});
    double somme = 0;
    std::size_t n = 0, paquets = 0;
    std::uint64_t dernier_temps = 0;
    std::vector<float> gauche;
    // Per packet: its stamp and how long its samples last, in microseconds.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> durees;
    auto fin = std::chrono::steady_clock::now() + 2500ms;
    while (std::chrono::steady_clock::now() < fin) {
        auto l = essai.appeler("main", "son_mac_lire", json{{"attenteMs", 300}, {"session", 2}});
        ASSERT_EQ(l.sorte, cadre::ReponseIpc::Sorte::octets) << l.erreur;
        for (const auto& p : decouper(l.octets)) {
            ASSERT_EQ(p.type, 2);
            ASSERT_GE(p.charge.size(), 13u);
            EXPECT_EQ(lire_le<std::uint32_t>(p.charge, 0), 48000u);
            EXPECT_EQ(p.charge[4], 2);
            auto t = lire_le<std::uint64_t>(p.charge, 5);
            EXPECT_GE(t, dernier_temps);
            dernier_temps = t;
            std::size_t k = (p.charge.size() - 13) / 4;
            EXPECT_EQ((p.charge.size() - 13) % 8, 0u) << "trames stéréo entières";
            durees.emplace_back(t, k / 2 * 1000000 / 48000);
            double bloc = 0;
            for (std::size_t i = 0; i < k; ++i) {
                double v = lire_le<float>(p.charge, 13 + 4 * i);
                bloc += v * v;
            }
            somme += bloc;
            n += k;
            ++paquets;
            // The tone's blocks, left channel, end to end.
            if (k && std::sqrt(bloc / double(k)) > 0.2)
                for (std::size_t i = 0; i < k; i += 2)
                    gauche.push_back(lire_le<float>(p.charge, 13 + 4 * i));
        }
    }
    finir(lecteur);
    ASSERT_GT(paquets, 5u);
    double rms = std::sqrt(somme / double(std::max<std::size_t>(n, 1)));
    EXPECT_GT(rms, 0.05) << n << " échantillons";
    // 440 Hz counted in 48 000 Hz frames: left at 44 100 Hz it would read as 404 Hz.
    ASSERT_GT(gauche.size(), 48000u / 2);
    std::size_t passages = 0;
    for (std::size_t i = 1; i < gauche.size(); ++i)
        if ((gauche[i - 1] < 0) != (gauche[i] < 0))
            ++passages;
    EXPECT_NEAR(double(passages) / 2 / (double(gauche.size()) / 48000.0), 440.0, 8.0);
    // Each packet is stamped with its first sample's instant: the next one starts where its
    // samples end, even when the server hands several over at once. A pair may differ where the
    // stream's count is set back on the server's clock, never for most of them.
    std::size_t suivis = 0;
    for (std::size_t i = 1; i < durees.size(); ++i) {
        auto ecart = std::int64_t(durees[i].first) - std::int64_t(durees[i - 1].first + durees[i - 1].second);
        if (std::abs(ecart) <= 1000)
            ++suivis;
    }
    EXPECT_GE(suivis * 10, (durees.size() - 1) * 9) << suivis << " paquets sur " << durees.size();

    EXPECT_EQ(essai.appeler("main", "son_mac_arreter", json{{"session", 2}}).valeur, nullptr);
    EXPECT_EQ(erreur(essai.appeler("main", "son_mac_lire", json{{"attenteMs", 0}, {"session", 2}})),
              "aucune capture du son en cours");
    // A page that stops reading: the queue keeps the newest 50 blocks, then the watcher stops it.
    auto r3 = essai.appeler("main", "son_mac_demarrer", json::object());
    ASSERT_EQ(r3.sorte, cadre::ReponseIpc::Sorte::valeur) << r3.erreur;
    EXPECT_EQ(r3.valeur["session"], 3);
    pid_t encore = lancer({"paplay", tonalite.string()});
    std::this_thread::sleep_for(7500ms);
    finir(encore);
    EXPECT_EQ(erreur(essai.appeler("main", "son_mac_lire", json{{"attenteMs", 0}, {"session", 3}})),
              "aucune capture du son en cours");
    auto texte = test::lire_fichier(journal);
    auto ligne = texte.find("son du PC : capture 3 arrêtée (la page ne lit plus, ");
    ASSERT_NE(ligne, std::string::npos) << texte;
    EXPECT_NE(texte.substr(ligne).find(" blocs jetés)"), std::string::npos);
    EXPECT_EQ(texte.find("son du PC : capture 3 arrêtée (la page ne lit plus, 0 blocs"), std::string::npos)
        << "plus de 50 blocs sont arrivés sans lecture";
    EXPECT_NE(texte.find("son du PC : capture 2 ouverte en "), std::string::npos) << texte;
    EXPECT_NE(texte.find(" ms (moniteur PulseAudio « essai.monitor », son de ZIZUZE compris)"), std::string::npos)
        << texte;
    EXPECT_NE(texte.find("son du PC : capture 2 arrêtée (demandé par la page, "), std::string::npos) << texte;
    EXPECT_EQ(texte.find("Mac"), std::string::npos) << texte;
    finir(serveur);
    EXPECT_EQ(essai.finir(), 0);
}
