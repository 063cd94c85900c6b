#include "ecrans/http/medias.hpp"

#include <set>
#include <string>
#include <utility>

#include "ecrans/http/requete.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::ecrans {

std::optional<std::string_view> categorie_par_extension(std::string_view nom)
{
    const auto point = nom.rfind('.');
    if (point == std::string_view::npos)
        return std::nullopt;
    const auto ext = nom.substr(point + 1);
    if (!utf8_valide(ext))
        return std::nullopt;
    const auto e = plateforme::minuscules_ascii(ext);
    static const std::set<std::string, std::less<>> videos{
        "mp4", "m4v", "mkv", "webm", "mov", "avi", "ts", "m2ts", "mts", "m2t", "3gp", "3g2", "wmv",
        "asf", "flv", "f4v", "ogm", "ogv", "vob", "mpg", "mpeg", "m2v", "divx", "rm", "rmvb", "mxf"};
    static const std::set<std::string, std::less<>> images{"jpg", "jpeg", "png", "gif", "webp", "heic", "heif", "bmp"};
    static const std::set<std::string, std::less<>> musiques{"mp3", "m4a", "m4b", "aac", "flac", "ogg", "opus", "wav"};
    if (videos.contains(e))
        return "video";
    if (images.contains(e))
        return "image";
    if (musiques.contains(e))
        return "musique";
    return std::nullopt;
}

std::string_view extension_de(std::string_view nom)
{
    const auto point = nom.rfind('.');
    if (point == std::string_view::npos)
        return {};
    return nom.substr(point + 1);
}

} // namespace zizuze::ecrans
