#include "sortie_outils.hpp"

#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

namespace zizuze::test {

namespace fs = std::filesystem;

namespace {

// The parent and state fields of /proc/<pid>/stat (the name may hold spaces and parentheses).
bool lire_stat(int pid, int& parent, char& etat)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string ligne;
    if (!std::getline(f, ligne))
        return false;
    auto p = ligne.rfind(')');
    if (p == std::string::npos)
        return false;
    std::istringstream reste(ligne.substr(p + 1));
    return static_cast<bool>(reste >> etat >> parent);
}

} // namespace

std::vector<int> descendants(int racine)
{
    std::vector<std::pair<int, int>> tous;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string nom = e.path().filename().string();
        if (nom.empty() || nom.find_first_not_of("0123456789") != std::string::npos)
            continue;
        int parent = 0;
        char etat = 0;
        if (lire_stat(std::stoi(nom), parent, etat) && etat != 'Z')
            tous.emplace_back(std::stoi(nom), parent);
    }
    std::vector<int> r;
    std::set<int> vus{racine};
    for (bool encore = true; encore;) {
        encore = false;
        for (const auto& [pid, parent] : tous)
            if (vus.contains(parent) && vus.insert(pid).second) {
                r.push_back(pid);
                encore = true;
            }
    }
    return r;
}

std::string ligne_de_commande(int pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(f)), {});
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
