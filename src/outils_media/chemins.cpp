#include "outils_media/chemins.hpp"

#include "coquille/dossiers_appli.hpp"
#include "coquille/texte.hpp"
#include "outils_media/execution.hpp"

#include <cstdlib>
#include <sys/stat.h>

namespace zizuze::outils_media {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t LIMITE_VERSION_S = 10;

bool fichier_regulier(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec); // follows links
}

bool paire_presente(const fs::path& d) { return fichier_regulier(d / "ffmpeg") && fichier_regulier(d / "ffprobe"); }

bool paire_repond(const fs::path& d) { return outil_repond(d / "ffmpeg") && outil_repond(d / "ffprobe"); }

} // namespace

namespace detail {

bool outils_installes_valides(const fs::path& dossier)
{
    if (!paire_presente(dossier))
        return false;
    // A copy whose execute bits were lost (a backup restored, a copy by hand) is ours to mend.
    for (const char* nom : {"ffmpeg", "ffprobe"}) {
        struct stat st {};
        const fs::path p = dossier / nom;
        if (::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) == 0)
            ::chmod(p.c_str(), 0755);
    }
    return paire_repond(dossier);
}

} // namespace detail

fs::path dossier_outils(const fs::path& donnees) { return donnees / DOSSIER_ZONE_OUTILS / DOSSIER_OUTILS; }

bool outil_repond(const fs::path& programme)
{
    Commande c{programme, {"-version"}};
    return outil_executer(std::move(c), LIMITE_VERSION_S).has_value();
}

std::optional<CheminsOutils> outils_chemins(const std::optional<fs::path>& donnees)
{
    if (donnees) {
        const fs::path d = dossier_outils(*donnees);
        if (detail::outils_installes_valides(d))
            return CheminsOutils{d / "ffmpeg", d / "ffprobe"};
    }
    // Read at each lookup; a value that is not UTF-8 text counts as unset.
    if (const char* env = std::getenv("ZIZUZE_FFMPEG_DOSSIER"); env && *env && coquille::utf8_valide(env)) {
        const fs::path d(env);
        if (paire_presente(d) && paire_repond(d))
            return CheminsOutils{d / "ffmpeg", d / "ffprobe"};
    }
    if (outil_repond("ffmpeg") && outil_repond("ffprobe"))
        return CheminsOutils{"ffmpeg", "ffprobe"};
    return std::nullopt;
}

std::optional<fs::path> contexte_chemin_ffmpeg()
{
    auto c = outils_chemins(coquille::dossier_donnees_cadre());
    if (!c)
        return std::nullopt;
    return c->ffmpeg;
}

} // namespace zizuze::outils_media
