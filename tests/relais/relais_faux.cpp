#include "relais_faux.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zizuze::test {

RelaisFaux::RelaisFaux(const nlohmann::json& s, const std::string& certificat, const std::string& cle)
    : dossier_("zizuze-relais-faux"), tls_(!certificat.empty())
{
    scenario(s);
    const auto script = dossier_sources() / "tests/faux/faux_relais.py";
    // Debian's interpreter carries python3-websockets.
    std::vector<std::string> arguments = {"/usr/bin/python3", script.string(), "--scenario",
                                          (dossier_ / "scenario.json").string(), "--journal",
                                          (dossier_ / "journal.jsonl").string()};
    if (tls_)
        arguments.insert(arguments.end(), {"--cert", certificat, "--key", cle});
    int sortie[2];
    if (pipe2(sortie, O_CLOEXEC))
        throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(sortie[1], 1);
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(sortie[1]);
    pid_ = pid;
    std::string ligne;
    char c;
    while (ligne.size() < 64 && read(sortie[0], &c, 1) == 1 && c != '\n')
        ligne += c;
    close(sortie[0]);
    if (!ligne.starts_with("PORT "))
        throw std::runtime_error("le faux relais n'a pas démarré : " + ligne);
    port_ = static_cast<std::uint16_t>(std::stoi(ligne.substr(5)));
}

RelaisFaux::~RelaisFaux()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int statut;
        while (waitpid(pid_, &statut, 0) < 0 && errno == EINTR) {}
    }
}

void RelaisFaux::scenario(const nlohmann::json& s)
{
    const auto tmp = dossier_ / "scenario.json.tmp";
    ecrire_fichier(tmp, s.dump());
    fs::rename(tmp, dossier_ / "scenario.json");
}

std::vector<nlohmann::json> RelaisFaux::journal() const
{
    std::vector<nlohmann::json> lignes;
    std::ifstream f(dossier_ / "journal.jsonl");
    std::string l;
    while (std::getline(f, l)) {
        auto j = nlohmann::json::parse(l, nullptr, false);
        if (!j.is_discarded())
            lignes.push_back(std::move(j));
    }
    return lignes;
}

std::vector<nlohmann::json> RelaisFaux::evenements(const std::string& evt) const
{
    std::vector<nlohmann::json> r;
    for (auto& j : journal())
        if (j.value("evt", "") == evt)
            r.push_back(j);
    return r;
}

} // namespace zizuze::test
