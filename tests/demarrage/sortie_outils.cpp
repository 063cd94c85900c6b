#include "sortie_outils.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <span>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace zizuze::test {

namespace fs = std::filesystem;

namespace {

// The start of a /proc file, read into the caller's buffer: the tests read the stat file of
// every process on the machine several times a second, and a stream with its heap buffer for
// each file cost more than the reads themselves in the sanitizer build.
std::string_view lire_proc(int pid, const char* fichier, std::span<char> tampon)
{
    char chemin[64];
    std::snprintf(chemin, sizeof chemin, "/proc/%d/%s", pid, fichier);
    const int fd = ::open(chemin, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::size_t n = 0;
    while (n < tampon.size()) {
        const ssize_t lu = ::read(fd, tampon.data() + n, tampon.size() - n);
        if (lu < 0 && errno == EINTR)
            continue;
        if (lu <= 0)
            break;
        n += static_cast<std::size_t>(lu);
    }
    ::close(fd);
    return {tampon.data(), n};
}

// The parent and state fields of /proc/<pid>/stat (the name may hold spaces and parentheses).
bool lire_stat(int pid, int& parent, char& etat)
{
    char tampon[1024];
    const std::string_view ligne = lire_proc(pid, "stat", tampon);
    const auto p = ligne.rfind(')');
    if (p == std::string_view::npos)
        return false;
    // ") S 1234 ...": the state, then the parent.
    const std::string_view reste = ligne.substr(p + 1);
    if (reste.size() < 4 || reste[0] != ' ' || reste[2] != ' ')
        return false;
    etat = reste[1];
    const char* debut = reste.data() + 3;
    return std::from_chars(debut, reste.data() + reste.size(), parent).ec == std::errc();
}

} // namespace

ArbreProcessus::ArbreProcessus()
{
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string nom = e.path().filename().string();
        if (nom.empty() || nom.find_first_not_of("0123456789") != std::string::npos)
            continue;
        int parent = 0;
        char etat = 0;
        if (lire_stat(std::stoi(nom), parent, etat) && etat != 'Z')
            tous_.emplace_back(std::stoi(nom), parent);
    }
}

std::vector<int> ArbreProcessus::descendants(int racine) const
{
    std::vector<int> r;
    std::set<int> vus{racine};
    for (bool encore = true; encore;) {
        encore = false;
        for (const auto& [pid, parent] : tous_)
            if (vus.contains(parent) && vus.insert(pid).second) {
                r.push_back(pid);
                encore = true;
            }
    }
    return r;
}

std::vector<int> descendants(int racine)
{
    return ArbreProcessus().descendants(racine);
}

std::string ligne_de_commande(int pid)
{
    // Read as the stat files are: a process that ends during the read makes the read fail
    // (ESRCH), which a file stream turns into an exception.
    char tampon[4096];
    std::string s(lire_proc(pid, "cmdline", tampon));
    for (char& c : s)
        if (c == '\0')
            c = ' ';
    return s;
}

bool fini(int pid)
{
    int parent = 0;
    char etat = 0;
    return !lire_stat(pid, parent, etat) || etat == 'Z';
}

bool tous_finis(const std::set<int>& pids)
{
    for (int p : pids)
        if (!fini(p))
            return false;
    return true;
}

std::string decrire(const std::set<int>& pids)
{
    std::string r;
    for (int p : pids)
        if (!fini(p))
            r += std::to_string(p) + " " + ligne_de_commande(p) + "\n";
    return r;
}

void recolter(const std::set<int>& pids)
{
    for (int p : pids) {
        int statut = 0;
        (void)::waitpid(p, &statut, WNOHANG);
    }
}

std::vector<fs::path> partiels(const fs::path& dossier)
{
    std::vector<fs::path> r;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dossier, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename().string().find(".part") != std::string::npos)
            r.push_back(it->path());
    return r;
}

void preparer_sans_tete(EnvironnementIsole& env)
{
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", std::nullopt);
    env.definir("BRENZA_URL", std::nullopt);
    env.definir("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
}

std::vector<std::string> json_abimes(const fs::path& dossier)
{
    std::vector<std::string> r;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dossier, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != ".json")
            continue;
        std::ifstream f(it->path());
        if (nlohmann::json::parse(f, nullptr, false).is_discarded())
            r.push_back(it->path().string());
    }
    return r;
}

} // namespace zizuze::test
