#include "support/environnement.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zizuze::test {

DossierTemporaire::DossierTemporaire(std::string_view prefixe)
{
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = (tmp && *tmp) ? fs::path(tmp) : fs::path("/tmp");
    std::string modele = (base / (std::string(prefixe) + "-XXXXXX")).string();
    if (!mkdtemp(modele.data()))
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    chemin_ = modele;
}

DossierTemporaire::~DossierTemporaire()
{
    std::error_code ec;
    // Tests may leave read-only folders behind; give write rights back before removing.
    for (auto it = fs::recursive_directory_iterator(chemin_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(chemin_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(chemin_, ec);
}

EnvironnementIsole::EnvironnementIsole() : racine_("zizuze-env")
{
    home_ = racine_.chemin() / "home";
    const std::pair<const char*, fs::path> valeurs[] = {
        {"HOME", home_},
        {"XDG_DATA_HOME", home_ / ".local/share"},
        {"XDG_CONFIG_HOME", home_ / ".config"},
        {"XDG_CACHE_HOME", home_ / ".cache"},
        {"XDG_RUNTIME_DIR", racine_.chemin() / "run"},
        {"TMPDIR", racine_.chemin() / "tmp"},
    };
    for (const auto& [nom, valeur] : valeurs) {
        fs::create_directories(valeur);
        ::chmod(valeur.c_str(), 0700);
        definir(nom, valeur.string());
    }
}

EnvironnementIsole::~EnvironnementIsole()
{
    for (const auto& [nom, valeur] : anciens_) {
        if (valeur)
            ::setenv(nom.c_str(), valeur->c_str(), 1);
        else
            ::unsetenv(nom.c_str());
    }
}

void EnvironnementIsole::definir(const std::string& nom, const std::optional<std::string>& valeur)
{
    if (!anciens_.contains(nom)) {
        const char* actuel = std::getenv(nom.c_str());
        anciens_[nom] = actuel ? std::optional<std::string>(actuel) : std::nullopt;
    }
    if (valeur)
        ::setenv(nom.c_str(), valeur->c_str(), 1);
    else
        ::unsetenv(nom.c_str());
}

fs::path EnvironnementIsole::donnees() const { return home_ / ".local/share"; }
fs::path EnvironnementIsole::config() const { return home_ / ".config"; }
fs::path EnvironnementIsole::temporaire() const { return racine_.chemin() / "tmp"; }

std::string icone_personnalisee(const std::filesystem::path& fichier)
{
    auto r = executer({"gio", "info", "-a", "metadata::custom-icon", fichier.string()});
    const std::string cle = "metadata::custom-icon: ";
    auto p = r.sortie.find(cle);
    if (p == std::string::npos)
        return {};
    auto fin = r.sortie.find('\n', p);
    return r.sortie.substr(p + cle.size(), fin - p - cle.size());
}

ResultatCommande executer(const std::vector<std::string>& arguments, const std::optional<std::string>& entree)
{
    ResultatCommande r;
    int p_in[2], p_out[2], p_err[2];
    if (pipe2(p_in, O_CLOEXEC) || pipe2(p_out, O_CLOEXEC) || pipe2(p_err, O_CLOEXEC))
        throw std::runtime_error("pipe");
    // The argument vector is made before the fork: the child of a process with other threads
    // may only make calls that are safe after a fork, and an allocation there can wait forever
    // for a lock another thread held at the fork (the sanitizer's allocator spins on it).
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(p_in[0], 0);
        dup2(p_out[1], 1);
        dup2(p_err[1], 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(p_in[0]);
    close(p_out[1]);
    close(p_err[1]);
    signal(SIGPIPE, SIG_IGN);
    std::string a_ecrire = entree.value_or("");
    size_t ecrit = 0;
    if (a_ecrire.empty()) {
        close(p_in[1]);
        p_in[1] = -1;
    }
    int ouverts = 2;
    char tampon[65536];
    while (ouverts > 0 || p_in[1] >= 0) {
        pollfd fds[3];
        int n = 0;
        if (p_out[0] >= 0) fds[n++] = {p_out[0], POLLIN, 0};
        if (p_err[0] >= 0) fds[n++] = {p_err[0], POLLIN, 0};
        if (p_in[1] >= 0) fds[n++] = {p_in[1], POLLOUT, 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == p_in[1]) {
                ssize_t w = write(p_in[1], a_ecrire.data() + ecrit, a_ecrire.size() - ecrit);
                if (w > 0) ecrit += size_t(w);
                if (w < 0 || ecrit == a_ecrire.size()) {
                    close(p_in[1]);
                    p_in[1] = -1;
                }
                continue;
            }
            ssize_t lu = read(fds[i].fd, tampon, sizeof tampon);
            if (lu > 0) {
                (fds[i].fd == p_out[0] ? r.sortie : r.erreurs).append(tampon, size_t(lu));
            } else if (lu == 0 || errno != EINTR) {
                if (fds[i].fd == p_out[0]) { close(p_out[0]); p_out[0] = -1; }
                else { close(p_err[0]); p_err[0] = -1; }
                --ouverts;
            }
        }
    }
    int statut = 0;
    while (waitpid(pid, &statut, 0) < 0 && errno == EINTR) {}
    r.code = WIFEXITED(statut) ? WEXITSTATUS(statut) : 128 + WTERMSIG(statut);
    return r;
}

bool outil_present(const std::string& nom)
{
    return executer({"sh", "-c", "command -v \"$0\" >/dev/null 2>&1", nom}).code == 0;
}

std::filesystem::path profil_libreoffice(const std::filesystem::path& dossier)
{
    std::filesystem::create_directories(dossier / "user");
    // "LibreOffice 7.4.7.2 40(Build:2)": the version a profile records is its first two numbers.
    const std::string sortie = executer({"soffice", "--version"}).sortie;
    const auto debut = sortie.find("LibreOffice ");
    if (debut == std::string::npos)
        return dossier;
    std::istringstream lu(sortie.substr(debut + 12));
    int majeure = 0, mineure = 0;
    char point = 0;
    if (!(lu >> majeure >> point >> mineure) || point != '.')
        return dossier;
    std::ofstream(dossier / "user" / "registrymodifications.xcu")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
           "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\">"
           "<value>"
        << majeure << '.' << mineure << "</value></prop></item>\n</oor:items>\n";
    return dossier;
}

namespace {

bool ecrire_limite(const char* fichier, int n)
{
    std::ofstream f(fichier);
    f << n;
    f.close();
    return static_cast<bool>(f);
}

} // namespace

bool limite_surveillances(int n)
{
    return ecrire_limite("/proc/sys/user/max_inotify_watches", n);
}

bool limite_instances_inotify(int n)
{
    return ecrire_limite("/proc/sys/user/max_inotify_instances", n);
}

std::string relancer_sous_espace_utilisateur(const std::string& test, const std::string& variable,
                                             const std::string& valeur)
{
    auto r = executer({"unshare", "-r", "env", variable + "=" + valeur, fs::read_symlink("/proc/self/exe").string(),
                       "--gtest_filter=" + test});
    if (r.code == 0 && r.sortie.find("[  PASSED  ] 1 test") != std::string::npos)
        return {};
    return "code " + std::to_string(r.code) + "\n" + r.sortie + r.erreurs;
}

fs::path dossier_sources()
{
    const char* v = std::getenv("ZIZUZE_SOURCES");
    return v ? fs::path(v) : fs::path(ZIZUZE_SOURCES_PAR_DEFAUT);
}

fs::path dossier_build()
{
    const char* v = std::getenv("ZIZUZE_BUILD");
    return v ? fs::path(v) : fs::path(ZIZUZE_BUILD_PAR_DEFAUT);
}

std::string lire_fichier(const fs::path& chemin)
{
    std::ifstream f(chemin, std::ios::binary);
    if (!f)
        throw std::runtime_error("lecture impossible : " + chemin.string());
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void ecrire_fichier(const fs::path& chemin, std::string_view contenu)
{
    if (chemin.has_parent_path())
        fs::create_directories(chemin.parent_path());
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    f.write(contenu.data(), std::streamsize(contenu.size()));
    if (!f)
        throw std::runtime_error("écriture impossible : " + chemin.string());
}

} // namespace zizuze::test
