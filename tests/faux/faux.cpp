#include "faux/faux.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zizuze::test {

namespace {

void lancer(const std::vector<std::string>& arguments)
{
    auto r = executer(arguments);
    if (r.code != 0)
        throw std::runtime_error("échec de " + arguments[0] + " " + arguments[1] + " : " + r.erreurs);
}

} // namespace

AutoriteEssai::AutoriteEssai(std::string nom) : dossier_("zizuze-ac")
{
    certificat_ = dossier_ / "ac.pem";
    cle_ = dossier_ / "ac.key";
    lancer({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-keyout", cle_.string(), "-out", certificat_.string(), "-days", "2", "-subj", "/CN=" + nom,
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

AutoriteEssai::Paire AutoriteEssai::emettre(const std::vector<std::string>& noms)
{
    ++emis_;
    std::string base = "serveur" + std::to_string(emis_);
    Paire p{dossier_ / (base + ".pem"), dossier_ / (base + ".key")};
    fs::path demande = dossier_ / (base + ".csr"), extensions = dossier_ / (base + ".ext");
    std::string san = "subjectAltName=IP:127.0.0.1";
    for (const auto& n : noms)
        san += ",DNS:" + n;
    ecrire_fichier(extensions, san + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    lancer({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
            p.cle.string(), "-out", demande.string(), "-subj", "/CN=" + (noms.empty() ? "faux" : noms[0])});
    lancer({"openssl", "x509", "-req", "-in", demande.string(), "-CA", certificat_.string(), "-CAkey", cle_.string(),
            "-CAcreateserial", "-out", p.certificat.string(), "-days", "2", "-extfile", extensions.string()});
    return p;
}

std::vector<std::string> noms_services_faux()
{
    return {"faux.zizuze.test", "api.themoviedb.org", "www.wikidata.org", "query.wikidata.org",
            "fr.wikipedia.org", "en.wikipedia.org", "de.wikipedia.org", "commons.wikimedia.org",
            "image.tmdb.org", "upload.wikimedia.org"};
}

ServeurFaux::ServeurFaux(const AutoriteEssai::Paire& paire, const nlohmann::json& s, std::uint16_t port,
                         const std::string& adresse)
    : dossier_("zizuze-faux")
{
    scenario(s);
    fs::path script = dossier_sources() / "tests/faux/faux_https.py";
    // Debian's interpreter (installed by the install script) starts faster than shims on PATH.
    std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::vector<std::string> arguments = {python, script.string(), "--cert", paire.certificat.string(), "--key",
                                          paire.cle.string(), "--scenario", (dossier_ / "scenario.json").string(),
                                          "--journal", (dossier_ / "journal.jsonl").string()};
    if (port != 0) {
        arguments.push_back("--port");
        arguments.push_back(std::to_string(port));
    }
    if (!adresse.empty()) {
        arguments.push_back("--adresse");
        arguments.push_back(adresse);
    }
    int p_out[2], p_in[2];
    if (pipe2(p_out, O_CLOEXEC) || pipe2(p_in, O_CLOEXEC))
        throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(p_in[0], 0);
        dup2(p_out[1], 1);
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(p_out[1]);
    close(p_in[0]);
    pid_ = pid;
    entree_ = p_in[1];
    // Its first line, within a bound of its own: a server that hangs before it fails the test
    // here, saying so.
    std::string ligne;
    char c;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool a_temps = true;
    while (ligne.size() < 64) {
        const auto reste =
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
        pollfd p{p_out[0], POLLIN, 0};
        if (reste.count() <= 0 || ::poll(&p, 1, static_cast<int>(reste.count())) == 0) {
            a_temps = false;
            break;
        }
        if (read(p_out[0], &c, 1) != 1 || c == '\n')
            break;
        ligne += c;
    }
    close(p_out[0]);
    if (!a_temps || ligne.rfind("PORT ", 0) != 0) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
        close(entree_);
        entree_ = -1;
    }
    if (!a_temps)
        throw std::runtime_error("le faux serveur n'a pas dit son port en 60 s : " + ligne);
    if (ligne.rfind("PORT ", 0) != 0)
        throw std::runtime_error("le faux serveur n'a pas démarré : " + ligne);
    port_ = std::uint16_t(std::stoi(ligne.substr(5)));
}

ServeurFaux::~ServeurFaux()
{
    if (entree_ >= 0)
        close(entree_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int statut;
        while (waitpid(pid_, &statut, 0) < 0 && errno == EINTR) {}
    }
}

void ServeurFaux::scenario(const nlohmann::json& s)
{
    fs::path tmp = dossier_ / "scenario.json.tmp";
    ecrire_fichier(tmp, s.dump());
    fs::rename(tmp, dossier_ / "scenario.json");
}

std::vector<nlohmann::json> ServeurFaux::journal() const
{
    std::vector<nlohmann::json> lignes;
    std::ifstream f(dossier_ / "journal.jsonl");
    std::string l;
    while (std::getline(f, l))
        if (!l.empty())
            lignes.push_back(nlohmann::json::parse(l));
    return lignes;
}

void ServeurFaux::vider_journal()
{
    ecrire_fichier(dossier_ / "journal.jsonl", "");
}

double secondes_monotones()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace zizuze::test
