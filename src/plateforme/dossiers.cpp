#include "plateforme/dossiers.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace zizuze::plateforme {

namespace {

std::optional<fs::path> variable_absolue(const char* nom)
{
    const char* v = std::getenv(nom);
    if (!v || !*v || v[0] != '/')
        return std::nullopt;
    return fs::path(v);
}

std::optional<fs::path> home()
{
    const char* v = std::getenv("HOME");
    if (!v || !*v)
        return std::nullopt;
    return fs::path(v);
}

// A folder that is ours alone: a real directory (not a link), owned by us, mode 0700.
bool dossier_a_nous(const fs::path& p)
{
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
}

} // namespace

std::optional<fs::path> dossier_support()
{
    if (auto x = variable_absolue("XDG_DATA_HOME"))
        return x;
    if (auto h = home())
        return *h / ".local" / "share";
    return std::nullopt;
}

std::optional<fs::path> dossier_configuration()
{
    if (auto x = variable_absolue("XDG_CONFIG_HOME"))
        return x;
    if (auto h = home())
        return *h / ".config";
    return std::nullopt;
}

fs::path dossier_temporaire_systeme()
{
    return variable_absolue("TMPDIR").value_or("/tmp");
}

std::expected<fs::path, std::string> dossier_prive(const fs::path& parent, const std::string& nom)
{
    fs::path p = parent / nom;
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected("dossier privé non créé (" + p.string() + ") : " + std::strerror(errno));
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0)
        return std::unexpected("dossier privé illisible (" + p.string() + ") : " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return std::unexpected("dossier privé refusé (" + p.string() + ") : ce n'est pas un dossier");
    if (st.st_uid != ::geteuid())
        return std::unexpected("dossier privé refusé (" + p.string() + ") : autre propriétaire");
    if ((st.st_mode & 0077) != 0 && ::chmod(p.c_str(), 0700) != 0)
        return std::unexpected("dossier privé refusé (" + p.string() + ") : droits trop ouverts");
    return p;
}

std::expected<fs::path, std::string> dossier_temporaire_prive()
{
    if (auto run = variable_absolue("XDG_RUNTIME_DIR"); run && dossier_a_nous(*run))
        return dossier_prive(*run, "zizuze");
    return dossier_prive(dossier_temporaire_systeme(), "zizuze-" + std::to_string(::geteuid()));
}

std::vector<fs::path> dossiers_temporaires()
{
    std::vector<fs::path> bruts = {"/tmp", "/var/tmp", dossier_temporaire_systeme()};
    if (auto run = variable_absolue("XDG_RUNTIME_DIR"))
        bruts.push_back(*run);
    if (auto prive = dossier_temporaire_prive())
        bruts.push_back(*prive);
    std::vector<fs::path> res;
    for (const auto& b : bruts) {
        std::error_code ec;
        fs::path c = fs::canonical(b, ec);
        if (ec)
            continue;
        bool deja = false;
        for (const auto& r : res)
            deja = deja || r == c;
        if (!deja)
            res.push_back(c);
    }
    return res;
}

} // namespace zizuze::plateforme
