#include "coquille/types_mime.hpp"

#include <utility>

#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::coquille {

std::string_view type_mime_par_extension(std::string_view nom)
{
    if (const auto barre = nom.rfind('/'); barre != std::string_view::npos)
        nom = nom.substr(barre + 1);
    const auto point = nom.rfind('.');
    if (point == std::string_view::npos)
        return "application/octet-stream";
    const auto brute = nom.substr(point + 1);
    if (!utf8_valide(brute))
        return "application/octet-stream";
    const auto e = plateforme::minuscules_ascii(brute);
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

} // namespace zizuze::coquille
