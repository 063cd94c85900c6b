#include "video/fichiers_video.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "coquille/erreurs.hpp"
#include "coquille/reponses.hpp"
#include "fichiers/extension.hpp"

namespace zizuze::video {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 23> EXTENSIONS{
    "mp4", "mov", "m4v", "webm", "mkv",  "avi", "wmv", "asf",  "flv",  "f4v", "ts", "m2ts",
    "mts", "mpg", "mpeg", "vob", "3gp", "3g2", "ogv", "divx", "rm", "rmvb", "mxf"};

constexpr std::array<std::string_view, 7> ATOMES{"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"};

bool a(std::span<const std::uint8_t> o, std::size_t position, std::string_view motif)
{
    return o.size() >= position + motif.size() && std::memcmp(o.data() + position, motif.data(), motif.size()) == 0;
}

} // namespace

bool est_fenetre_video(std::string_view label)
{
    return label.starts_with(PREFIXE_VIDEO);
}

std::optional<std::string> video_extension_reconnue(const fs::path& chemin)
{
    auto e = fichiers::extension_minuscule(chemin);
    if (!e || std::find(EXTENSIONS.begin(), EXTENSIONS.end(), *e) == EXTENSIONS.end())
        return std::nullopt;
    return e;
}

std::string_view video_type_mime(std::string_view e)
{
    if (e == "mp4")
        return "video/mp4";
    if (e == "m4v")
        return "video/x-m4v";
    if (e == "mov")
        return "video/quicktime";
    if (e == "mkv")
        return "video/x-matroska";
    if (e == "webm")
        return "video/webm";
    if (e == "avi" || e == "divx")
        return "video/x-msvideo";
    if (e == "wmv" || e == "asf")
        return "video/x-ms-wmv";
    if (e == "flv" || e == "f4v")
        return "video/x-flv";
    if (e == "ts" || e == "mts" || e == "m2ts")
        return "video/mp2t";
    if (e == "mpg" || e == "mpeg" || e == "vob")
        return "video/mpeg";
    if (e == "3gp")
        return "video/3gpp";
    if (e == "3g2")
        return "video/3gpp2";
    if (e == "ogv")
        return "video/ogg";
    if (e == "rm" || e == "rmvb")
        return "video/vnd.rn-realvideo";
    if (e == "mxf")
        return "video/mxf";
    return "application/octet-stream";
}

bool signature_video(std::span<const std::uint8_t> o)
{
    if (o.size() >= 8)
        for (auto atome : ATOMES)
            if (a(o, 4, atome))
                return true;
    static constexpr std::uint8_t ASF[8] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
    return a(o, 0, "\x1A\x45\xDF\xA3") || (o.size() >= 12 && a(o, 0, "RIFF") && a(o, 8, "AVI")) ||
           (o.size() >= 8 && std::memcmp(o.data(), ASF, 8) == 0) || a(o, 0, "FLV") || a(o, 0, "OggS") ||
           a(o, 0, ".RMF") || a(o, 0, "\x06\x0E\x2B\x34") || a(o, 0, std::string_view("\0\0\1\xBA", 4)) ||
           a(o, 0, std::string_view("\0\0\1\xB3", 4)) || (o.size() >= 189 && o[0] == 0x47 && o[188] == 0x47) ||
           (o.size() >= 197 && o[4] == 0x47 && o[196] == 0x47);
}

std::expected<VideoVerifiee, std::string> video_verifier_fichier(const fs::path& chemin)
{
    auto extension = video_extension_reconnue(chemin);
    if (!extension)
        return std::unexpected("format non pris en charge");
    VideoVerifiee v{*extension, {}};
    if (::stat(chemin.c_str(), &v.meta) != 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    if (!S_ISREG(v.meta.st_mode) || v.meta.st_size <= 0)
        return std::unexpected(fmt::format("taille refusée : {} octets", static_cast<std::int64_t>(v.meta.st_size)));
    std::vector<std::uint8_t> debut(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(v.meta.st_size), OCTETS_SIGNATURE));
    auto lus = coquille::lire_a_position(chemin, 0, debut);
    if (!lus)
        return std::unexpected(lus.error());
    debut.resize(*lus);
    if (!signature_video(debut))
        return std::unexpected(fmt::format("le contenu n'est pas une vidéo ({})", *extension));
    return v;
}

} // namespace zizuze::video
