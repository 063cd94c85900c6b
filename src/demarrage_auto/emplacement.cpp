// Where the running program lives, and whether that place counts as installed.
#include "demarrage_auto/demarrage_auto.hpp"

#include "cadre/plugins/demarrage_auto.hpp"
#include "plateforme/dossiers.hpp"

namespace zizuze::demarrage_auto {

namespace fs = std::filesystem;

namespace {

bool sous(const fs::path& chemin, const fs::path& dossier)
{
    auto r = chemin.lexically_relative(dossier);
    return !r.empty() && *r.begin() != ".." && r != ".";
}

// A program that runs from its build tree (a CMake cache beside it or above) is a
// developer's copy: autostart must not point into it.
bool dans_un_dossier_de_construction(const fs::path& programme)
{
    std::error_code ec;
    for (auto d = programme.parent_path(); !d.empty(); d = d.parent_path()) {
        if (fs::is_regular_file(d / "CMakeCache.txt", ec))
            return true;
        if (d == d.root_path())
            break;
    }
    return false;
}

} // namespace

std::optional<std::string> chemin_installe(const std::string& programme)
{
    if (programme.empty() || programme.front() != '/')
        return std::nullopt;
    std::error_code ec;
    fs::path p = fs::weakly_canonical(programme, ec);
    if (ec)
        p = fs::path(programme).lexically_normal();
    // A copy run from a temporary folder (an unpacked download, a mounted image), or from
    // a removable volume, would vanish: no autostart entry points there.
    for (const auto& t : plateforme::dossiers_temporaires())
        if (sous(p, t))
            return std::nullopt;
    for (const char* volume : {"/media", "/run/media"})
        if (sous(p, volume))
            return std::nullopt;
    if (dans_un_dossier_de_construction(p))
        return std::nullopt;
    return p.string();
}

std::optional<std::string> chemin_appli_installee()
{
    std::error_code ec;
    auto lien = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    return chemin_installe(cadre::programme_en_place(lien.string()));
}

} // namespace zizuze::demarrage_auto
