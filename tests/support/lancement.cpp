#include "support/lancement.hpp"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/environnement.hpp"

extern char** environ;

namespace zizuze::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path programme_brenza()
{
    // The optimised build's program in the stage of `make test` that runs it as users do.
    if (const char* p = std::getenv("ZIZUZE_PROGRAMME"); p && *p)
        return p;
    return dossier_build() / "bin" / "brenza-desktop";
}

bool attendre(const std::function<bool()>& condition, std::chrono::milliseconds delai, std::string_view quoi,
              std::source_location ou)
{
    auto fin = std::chrono::steady_clock::now() + delai;
    while (true) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= fin) {
            std::fprintf(stderr, "%s:%u : attente vaine de %lld ms%s%.*s\n", ou.file_name(), ou.line(),
                         static_cast<long long>(delai.count()), quoi.empty() ? "" : " : ",
                         static_cast<int>(quoi.size()), quoi.data());
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
}

std::vector<std::string> lignes_fichier(const fs::path& fichier)
{
    std::vector<std::string> l;
    std::ifstream f(fichier, std::ios::binary);
    for (std::string x; std::getline(f, x);)
        l.push_back(x);
    return l;
}

std::vector<nlohmann::json> evenements_page(const fs::path& scripts, const std::string& fenetre, const std::string& nom)
{
    std::vector<nlohmann::json> r;
    // As the framework writes them: window.dispatchEvent(new CustomEvent("zizuze:…",{detail:…}));
    const std::string debut = "new CustomEvent(\"zizuze:" + nom + "\",{detail:";
    for (const auto& l : lignes_fichier(scripts)) {
        auto j = nlohmann::json::parse(l, nullptr, false);
        if (!j.is_object() || j.value("fenetre", "") != fenetre)
            continue;
        const std::string script = j.value("script", "");
        const auto i = script.find(debut);
        const auto fin = script.rfind("}));");
        if (i == std::string::npos || fin == std::string::npos || fin < i + debut.size())
            continue;
        r.push_back(nlohmann::json::parse(script.substr(i + debut.size(), fin - i - debut.size()), nullptr, false));
    }
    return r;
}

Lancement::Lancement(const std::vector<std::string>& arguments, const fs::path& journal,
                     const std::optional<fs::path>& dossier_travail)
    : journal_(journal)
{
    // Everything the child needs is made before the fork: after it, only calls that are safe
    // in a copy of a threaded process.
    std::vector<std::string> copie = arguments;
    std::vector<char*> argv;
    for (auto& a : copie)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string sortie = journal.string();
    const std::string dossier = dossier_travail ? dossier_travail->string() : std::string();
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        const int nul = ::open("/dev/null", O_RDONLY);
        const int j = ::open(sortie.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (nul < 0 || j < 0 || ::dup2(nul, 0) < 0 || ::dup2(j, 1) < 0 || ::dup2(j, 2) < 0)
            ::_exit(127);
        if (!dossier.empty() && ::chdir(dossier.c_str()) != 0)
            ::_exit(127);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    if (pid > 0)
        ::setpgid(pid, pid); // before the first signal to the group, whoever runs first
    pid_ = pid;
}

std::string Lancement::journal() const
{
    std::ifstream f(journal_, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::optional<int> Lancement::fin(std::chrono::milliseconds delai)
{
    if (pid_ <= 0 || statut_)
        return statut_;
    if (!attendre([this] { return a_fini(); }, delai, "la fin du programme lancé"))
        return std::nullopt;
    recolter();
    return statut_;
}

void Lancement::arreter()
{
    if (pid_ <= 0 || statut_)
        return;
    ::kill(-pid_, SIGTERM);
    if (!attendre([this] { return a_fini(); }, 5s, "la fin du programme après SIGTERM (SIGKILL ensuite)")) {
        ::kill(-pid_, SIGKILL);
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    }
    recolter();
}

// Ended, but not reaped yet: its id, which is also the group's, cannot be reused.
bool Lancement::a_fini() const
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

void Lancement::recolter()
{
    ::kill(-pid_, SIGKILL); // what is left of the group
    int s = 0;
    ::waitpid(pid_, &s, 0);
    statut_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
}

std::vector<std::string> signaux_de_sortie_retenus(int pid)
{
    std::vector<std::string> r;
    std::ifstream etat("/proc/" + std::to_string(pid) + "/status");
    for (std::string ligne; std::getline(etat, ligne);) {
        const char* quoi = ligne.starts_with("SigBlk:") ? "bloqué" : ligne.starts_with("SigIgn:") ? "ignoré" : nullptr;
        if (!quoi)
            continue;
        const auto masque = std::strtoull(ligne.c_str() + 7, nullptr, 16);
        for (int s : {SIGTERM, SIGINT, SIGHUP})
            if ((masque >> (s - 1)) & 1)
                r.push_back(std::string(sigabbrev_np(s)) + " " + quoi);
    }
    return r;
}

} // namespace zizuze::test
