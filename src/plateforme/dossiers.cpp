#include "plateforme/dossiers.hpp"
#include "plateforme/dossier_prise.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

namespace {

// Where the private temporary folder lives: "zizuze" in $XDG_RUNTIME_DIR when that folder is
// ours and private; else, in the user's cache folder, a folder named after the host (a home
// shared between machines must not share the instance socket); else, with no home at all,
// "zizuze-<uid>" in the system's temporary folder.
struct Emplacement {
    fs::path parent;
    std::string nom;
    bool parent_a_creer = false;
};

std::optional<fs::path> dossier_cache()
{
    if (auto x = variable_absolue("XDG_CACHE_HOME"))
        return x;
    if (auto h = home(); h && h->is_absolute())
        return *h / ".cache";
    return std::nullopt;
}

std::string nom_hote()
{
    char hote[256] = {};
    if (::gethostname(hote, sizeof hote - 1) != 0)
        return {};
    // The short name, kept short: the instance socket's path must stay within 108 bytes.
    std::string r;
    for (const char* c = hote; *c && *c != '.' && r.size() < 32; ++c) {
        const bool permis = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                            *c == '-' || *c == '_';
        r += permis ? *c : '_';
    }
    return r;
}

// The places in the order they are tried: the runtime folder's, then its fallbacks.
std::vector<Emplacement> emplacements_prives()
{
    std::vector<Emplacement> r;
    if (auto run = variable_absolue("XDG_RUNTIME_DIR"); run && dossier_a_nous(*run))
        r.push_back({*run, "zizuze"});
    if (auto cache = dossier_cache()) {
        auto hote = nom_hote();
        r.push_back({*cache, hote.empty() ? std::string("zizuze-temp") : "zizuze-temp-" + hote, true});
    }
    r.push_back({dossier_temporaire_systeme(), "zizuze-" + std::to_string(::geteuid())});
    return r;
}

Emplacement emplacement_prive()
{
    return emplacements_prives().front();
}

std::size_t composants(const fs::path& p)
{
    std::size_t n = 0;
    for (const auto& c : p)
        n += !c.empty();
    return n;
}

bool contient(const fs::path& dossier, const fs::path& chemin)
{
    auto c = chemin.begin();
    for (const auto& d : dossier) {
        if (d.empty())
            continue;
        if (c == chemin.end() || *c != d)
            return false;
        ++c;
    }
    return true;
}

} // namespace

std::expected<void, int> creer_dossiers_prives(const fs::path& dossier)
{
    std::vector<fs::path> manquants;
    for (fs::path p = dossier.lexically_normal(); !p.empty(); p = p.parent_path()) {
        struct stat st{};
        if (::stat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return std::unexpected(ENOTDIR);
            break;
        }
        if (errno != ENOENT)
            return std::unexpected(errno);
        manquants.push_back(p);
        if (p == p.parent_path())
            break;
    }
    for (auto it = manquants.rbegin(); it != manquants.rend(); ++it)
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(errno);
    return {};
}

std::optional<fs::path> dossier_cache_utilisateur()
{
    return dossier_cache();
}

std::expected<fs::path, std::string> dossier_temporaire_prive()
{
    auto e = emplacement_prive();
    if (e.parent_a_creer) {
        if (auto r = creer_dossiers_prives(e.parent); !r)
            return std::unexpected("dossier privé non créé (" + e.parent.string() + ") : " + std::strerror(r.error()));
    }
    return dossier_prive(e.parent, e.nom);
}

std::expected<fs::path, std::string> dossier_temporaire_prive_pour(std::size_t place)
{
    std::string trop_longs;
    for (const auto& e : emplacements_prives()) {
        const fs::path p = e.parent / e.nom;
        // The folder, a "/" and the name, within the limit.
        if (p.native().size() + 1 + place > LONGUEUR_PRISE_MAX) {
            trop_longs += (trop_longs.empty() ? "" : ", ") + p.string();
            continue;
        }
        if (e.parent_a_creer)
            if (auto r = creer_dossiers_prives(e.parent); !r)
                return std::unexpected("dossier privé non créé (" + e.parent.string() + ") : " + std::strerror(r.error()));
        return dossier_prive(e.parent, e.nom);
    }
    return std::unexpected("aucun dossier privé assez court pour une prise locale (" + std::to_string(LONGUEUR_PRISE_MAX) +
                           " octets au plus) : " + trop_longs);
}

std::optional<fs::path> chemin_temporaire_prive()
{
    auto e = emplacement_prive();
    fs::path p = e.parent / e.nom;
    if (!dossier_a_nous(p))
        return std::nullopt;
    return p;
}

std::vector<fs::path> dossiers_temporaires()
{
    auto canonique = [](const fs::path& p) -> std::optional<fs::path> {
        std::error_code ec;
        fs::path c = fs::canonical(p, ec);
        return ec ? std::nullopt : std::optional(c);
    };
    std::vector<fs::path> res;
    auto ajouter = [&](const fs::path& c) {
        if (std::find(res.begin(), res.end(), c) == res.end())
            res.push_back(c);
    };
    // The system's own temporary folders are always listed.
    for (const char* fixe : {"/tmp", "/var/tmp"})
        if (auto c = canonique(fixe))
            ajouter(*c);

    std::vector<fs::path> bruts = {dossier_temporaire_systeme()};
    for (const char* v : {"TEMP", "TMP", "XDG_RUNTIME_DIR"})
        if (auto p = variable_absolue(v))
            bruts.push_back(*p);
    auto h = home();
    if (h) {
        bruts.push_back(*h / "Library/Containers/com.apple.mail/Data/Library/Mail Downloads");
        bruts.push_back(*h / "Library/Mail Downloads");
    }
    if (auto prive = chemin_temporaire_prive())
        bruts.push_back(*prive);
    auto home_reel = h ? canonique(*h) : std::nullopt;
    for (const auto& b : bruts) {
        auto c = canonique(b);
        // A folder named by the environment that is too wide ("/", "/home/me") or holds
        // the home folder would make every folder of the user "temporary".
        if (!c || composants(*c) <= 3 || (home_reel && contient(*c, *home_reel)))
            continue;
        ajouter(*c);
    }
    return res;
}

} // namespace zizuze::plateforme
