#include "outils_media/affiches.hpp"

#include "outils_media/execution.hpp"
#include "outils_media/journal.hpp"

#include <fmt/format.h>

namespace zizuze::outils_media {

namespace {

std::expected<void, std::string> lancer(Commande c, std::uint64_t limite_s)
{
    auto r = outil_sortie(std::move(c), limite_s);
    if (!r)
        return std::unexpected(std::move(r.error()));
    return {};
}

} // namespace

std::string filtre_affiche(std::int32_t forme, std::uint32_t largeur)
{
    if (forme == 1)
        return fmt::format("scale='min({},iw)':-2", largeur);
    return fmt::format("crop='min(iw,ih*2/3)':'min(ih,iw*3/2)',scale={}:-2", largeur);
}

std::expected<void, std::string> affiche_image_video(const std::filesystem::path& ffmpeg,
                                                     const std::filesystem::path& video, std::int32_t forme,
                                                     std::uint32_t largeur, double temps_s,
                                                     const std::filesystem::path& sortie, bool choisir)
{
    std::string filtre = filtre_affiche(forme, largeur);
    if (choisir)
        filtre = "thumbnail=60," + filtre;
    // The seek comes before the input, so decoding starts near the frame. None for the first
    // frame: a seek in a file cut short (no index at its end) finds nothing, even to 0.
    Commande c{ffmpeg, {"-v", "error", "-y"}};
    if (temps_s > 0)
        c.arguments.insert(c.arguments.end(), {"-ss", fmt::format("{:.2f}", temps_s)});
    ffmpeg_listes_blanches(c, DEMUXEURS_VIDEO);
    c.arguments.insert(c.arguments.end(), {"-i", video.string(), "-an", "-sn", "-vf", filtre, "-frames:v", "1",
                                           "-q:v", "3", sortie.string()});
    return lancer(std::move(c), 90);
}

std::expected<void, std::string> affiche_maison_image(const std::filesystem::path& ffmpeg,
                                                      const std::filesystem::path& video, std::int32_t forme,
                                                      std::uint32_t largeur, double temps_s,
                                                      const std::filesystem::path& sortie)
{
    auto r = affiche_image_video(ffmpeg, video, forme, largeur, temps_s, sortie, true);
    if (r)
        return r;
    detail::journaliser(fmt::format("médiathèque : image choisie impossible ({}), première image prise", r.error()));
    return affiche_image_video(ffmpeg, video, forme, largeur, temps_s, sortie, false);
}

std::expected<void, std::string> ffmpeg_extraire_image(const std::filesystem::path& ffmpeg,
                                                       const std::filesystem::path& image, std::int32_t forme,
                                                       std::uint32_t largeur, const std::filesystem::path& sortie)
{
    Commande c{ffmpeg, {"-v", "error", "-y", "-f", "image2", "-pattern_type", "none"}};
    ffmpeg_listes_blanches(c, "image2");
    c.arguments.insert(c.arguments.end(), {"-i", image.string(), "-vf", filtre_affiche(forme, largeur), "-frames:v",
                                           "1", "-q:v", "3", sortie.string()});
    return lancer(std::move(c), 30);
}

} // namespace zizuze::outils_media
