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

std::string_view type_mime_par_extension(std::string_view nom)
{
    const auto e = plateforme::minuscules_ascii(extension_de(nom));
    static const std::pair<std::string_view, std::string_view> table[] = {
        {"mp4", "video/mp4"}, {"m4v", "video/x-m4v"}, {"mkv", "video/x-matroska"}, {"webm", "video/webm"},
        {"mov", "video/quicktime"}, {"avi", "video/x-msvideo"}, {"ts", "video/mp2t"}, {"m2ts", "video/mp2t"},
        {"mts", "video/mp2t"}, {"m2t", "video/mp2t"}, {"3gp", "video/3gpp"}, {"3g2", "video/3gpp2"},
        {"wmv", "video/x-ms-wmv"}, {"asf", "video/x-ms-asf"}, {"flv", "video/x-flv"}, {"f4v", "video/mp4"},
        {"ogm", "video/ogg"}, {"ogv", "video/ogg"}, {"vob", "video/mpeg"}, {"mpg", "video/mpeg"},
        {"mpeg", "video/mpeg"}, {"m2v", "video/mpeg"}, {"divx", "video/x-msvideo"}, {"rm", "application/vnd.rn-realmedia"},
        {"rmvb", "application/vnd.rn-realmedia-vbr"}, {"mxf", "application/mxf"},
        {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"png", "image/png"}, {"gif", "image/gif"},
        {"webp", "image/webp"}, {"heic", "image/heic"}, {"heif", "image/heif"}, {"bmp", "image/bmp"},
        {"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"}, {"m4b", "audio/mp4"}, {"aac", "audio/aac"},
        {"flac", "audio/flac"}, {"ogg", "audio/ogg"}, {"opus", "audio/ogg"}, {"wav", "audio/wav"},
    };
    for (const auto& [ext, type] : table)
        if (ext == e)
            return type;
    return "application/octet-stream";
}

std::string_view extension_de(std::string_view nom)
{
    const auto point = nom.rfind('.');
    if (point == std::string_view::npos)
        return {};
    return nom.substr(point + 1);
}

} // namespace zizuze::ecrans
