#include "mediatheque/analyse/effets_ass.hpp"

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "mediatheque/analyse/echecs.hpp"
#include "outils_media/execution.hpp"
#include "plateforme/dossiers.hpp"

#include <fmt/core.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zizuze::mediatheque::analyse {

namespace {

// Removes the scratch folder whatever happened; a failure is only logged.
struct DossierEphemere {
    std::filesystem::path chemin;
    ~DossierEphemere()
    {
        std::error_code ec;
        std::filesystem::remove_all(chemin, ec);
        if (ec)
            journal_analyse("dossier temporaire des sous-titres non effacé : " + ec.message());
    }
};

std::expected<std::filesystem::path, std::string> dossier_ass_creer()
{
    auto prive = plateforme::dossier_temporaire_prive();
    if (!prive)
        return std::unexpected("dossier temporaire : " + prive.error());
    // mkdtemp makes it exclusively with mode 0700; the name's token comes from the secure source.
    std::string modele = (*prive / ("zizuze-ass-" + coquille::jeton_hasard().substr(0, 16) + "XXXXXX")).string();
    if (::mkdtemp(modele.data()) == nullptr)
        return std::unexpected("dossier temporaire : " + std::string(std::strerror(errno)));
    return std::filesystem::path(modele);
}

} // namespace

std::expected<std::vector<std::pair<std::uint64_t, bool>>, std::string>
effets_ass_chercher(const std::filesystem::path& ffmpeg, const std::filesystem::path& video,
                    std::span<const std::uint64_t> index)
{
    std::error_code ec;
    const auto taille = std::filesystem::file_size(video, ec);
    if (ec)
        return std::unexpected(ec.message());
    if (taille > ASS_VIDEO_MAX)
        return std::unexpected("fichier trop gros pour chercher les effets des sous-titres");
    auto dossier = dossier_ass_creer();
    if (!dossier)
        return std::unexpected(dossier.error());
    const DossierEphemere ephemere{*dossier};

    const auto pistes = index.first(std::min(index.size(), ASS_PISTES_MAX));
    outils_media::Commande c{ffmpeg, {"-v", "error", "-nostdin"}};
    outils_media::ffmpeg_listes_blanches(c, outils_media::DEMUXEURS_VIDEO);
    c.arguments.insert(c.arguments.end(), {"-i", video.string()});
    for (const auto i : pistes)
        c.arguments.insert(c.arguments.end(), {"-map", fmt::format("0:{}", i), "-c:s", "copy", "-f", "ass",
                                               (*dossier / fmt::format("{}.ass", i)).string()});
    if (auto r = outils_media::outil_sortie(std::move(c), 240); !r)
        return std::unexpected(r.error());

    std::vector<std::pair<std::uint64_t, bool>> reponse;
    for (const auto i : pistes) {
        const auto chemin = *dossier / fmt::format("{}.ass", i);
        const auto t = std::filesystem::file_size(chemin, ec);
        if (ec || t == 0 || t > ASS_PISTE_MAX)
            continue;
        std::ifstream f(chemin, std::ios::binary);
        std::string octets((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (!f.good() && !f.eof())
            return std::unexpected(fmt::format("{} : lecture impossible", chemin.filename().string()));
        reponse.emplace_back(i, script_ass_a_effets(coquille::texte_depuis_octets(octets)));
    }
    return reponse;
}

} // namespace zizuze::mediatheque::analyse
