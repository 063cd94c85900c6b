#include "outils_media/sous_titres.hpp"

#include "coquille/texte.hpp"
#include "outils_media/execution.hpp"

#include <fmt/format.h>

namespace zizuze::outils_media {

std::expected<std::string, std::string> sous_titres_en_srt(const std::filesystem::path& ffmpeg,
                                                           const std::filesystem::path& entree,
                                                           std::optional<std::uint64_t> index)
{
    Commande c{ffmpeg, {"-v", "error"}};
    ffmpeg_listes_blanches(c, index ? DEMUXEURS_VIDEO : std::string_view("ass"));
    c.arguments.insert(c.arguments.end(), {"-i", entree.string()});
    if (index)
        c.arguments.insert(c.arguments.end(), {"-map", fmt::format("0:{}", *index)});
    c.arguments.insert(c.arguments.end(), {"-f", "srt", "-"});
    auto sortie = outil_sortie(std::move(c), 300);
    if (!sortie)
        return std::unexpected(std::move(sortie.error()));
    return coquille::texte_depuis_octets(*sortie);
}

} // namespace zizuze::outils_media
