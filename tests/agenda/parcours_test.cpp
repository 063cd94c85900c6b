// A calendar account through the program itself: a build that offers Google's sign-in,
// endpoints on a fake provider over TLS (trusted through SSL_CERT_FILE), a scripted browser
// that accepts, the account kept in a real gnome-keyring, then its events read.
#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include <nlohmann/json.hpp>

#include "faux/faux.hpp"
#include "faux/trousseau_essai.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

extern char** environ;

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

const std::string BASE = "https://127.0.0.1:28743";

// A child process, ended and reaped when dropped.
class Enfant {
public:
    explicit Enfant(std::vector<std::string> arguments)
    {
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
    }
    ~Enfant()
    {
        if (pid_ > 0 && !fini_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Enfant(const Enfant&) = delete;
    Enfant& operator=(const Enfant&) = delete;
    bool lance() const { return pid_ > 0; }
    // The exit status once ended within the delay.
    std::optional<int> attendre(std::chrono::seconds delai)
    {
        const auto fin = std::chrono::steady_clock::now() + delai;
        while (std::chrono::steady_clock::now() < fin) {
            int statut = 0;
            if (waitpid(pid_, &statut, WNOHANG) == pid_) {
                fini_ = true;
                return statut;
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    bool fini_ = false;
};

bool attendre_fichier(const fs::path& chemin, std::chrono::seconds delai)
{
    const auto fin = std::chrono::steady_clock::now() + delai;
    std::error_code ec;
    while (!fs::exists(chemin, ec) && std::chrono::steady_clock::now() < fin)
        std::this_thread::sleep_for(50ms);
    return fs::exists(chemin, ec);
}

} // namespace

TEST(AgendaParcours, ConnexionPuisLectureDesEvenements)
{
    test::EnvironnementIsole env;
    test::TrousseauEssai trousseau;
    test::AutoriteEssai ac;
    const auto paire = ac.emettre({"localhost"});
    const auto pret = env.temporaire() / "fournisseur-pret";
    Enfant fournisseur({"/usr/bin/python3", (test::dossier_sources() / "tests/agenda/faux_agenda.py").string(),
                        "--cert", paire.certificat.string(), "--key", paire.cle.string(), "--port", "28743",
                        "--pret", pret.string()});
    ASSERT_TRUE(fournisseur.lance());
    ASSERT_TRUE(attendre_fichier(pret, 60s)) << "le faux fournisseur ne démarre pas (port 28743 pris ?)";

    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("BRENZA_URL", std::nullopt);
    env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    env.definir("SSL_CERT_FILE", ac.certificat().string());
    env.definir("SSL_CERT_DIR", std::nullopt);
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        env.definir(v, std::nullopt);
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    const std::string evenements = BASE + "/calendar/v3/calendars/$c.libelle/events";
    env.definir("ZIZUZE_SANS_TETE_SCENARIO",
                "navigateur " + (test::dossier_sources() / "tests/agenda/navigateur_agenda.sh").string() + "\n"
                "appeler main agenda_connecter {\"utilisateur\":\"ab-12\",\"fournisseur\":\"google\"} -> c\n"
                "appeler main agenda_lire {\"utilisateur\":\"ab-12\",\"compte\":\"$c.id\",\"url\":\"" + evenements + "\"}\n"
                "appeler main agenda_lire {\"utilisateur\":\"ab-12\",\"compte\":\"$c.id\",\"url\":\"https://127.0.0.2:28743/calendar/v3/users/me/calendarList\"}\n"
                "appeler main agenda_etat {\"utilisateur\":\"ab-12\"}\n"
                "quitter 0\n");

    Enfant programme({(test::dossier_build() / "bin" / "brenza-desktop-agenda-essai").string()});
    ASSERT_TRUE(programme.lance());
    auto statut = programme.attendre(120s);
    ASSERT_TRUE(statut.has_value()) << "le programme ne se termine pas";
    EXPECT_TRUE(WIFEXITED(*statut) && WEXITSTATUS(*statut) == 0) << *statut;

    std::vector<json> r;
    for (const auto& l : test::lignes_fichier(reponses))
        r.push_back(json::parse(l, nullptr, false));
    ASSERT_EQ(r.size(), 4u);
    const json compte = {{"fournisseur", "google"}, {"id", "google:ana.essai@exemple.test"},
                         {"libelle", "Ana.Essai@Exemple.test"}};
    EXPECT_EQ(r[0], (json{{"commande", "agenda_connecter"}, {"valeur", compte}}));
    EXPECT_EQ(r[1]["valeur"]["items"][0]["summary"], "Répétition") << r[1];
    // Another host than the provider's API is never sent the account's token.
    EXPECT_EQ(r[2], (json{{"commande", "agenda_lire"}, {"erreur", "adresse_refusee"}}));
    EXPECT_EQ(r[3]["valeur"]["comptes"], json::array({compte})) << r[3];
    EXPECT_EQ(r[3]["valeur"]["google"], true);
}
