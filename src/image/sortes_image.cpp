#include "image/sortes_image.hpp"

#include <array>
#include <cstring>

#include "fichiers/extension.hpp"

namespace zizuze::image {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 10> EXTENSIONS{"jpg", "jpeg", "png", "webp", "heic",
                                                      "heif", "gif", "bmp", "tif", "tiff"};
constexpr std::array<std::string_view, 8> MARQUES_HEIC{"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"};

bool a(std::span<const std::uint8_t> o, std::size_t position, std::string_view motif)
{
    return o.size() >= position + motif.size() && std::memcmp(o.data() + position, motif.data(), motif.size()) == 0;
}

void ecrire_u32(std::vector<std::uint8_t>& o, std::size_t position, std::uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        o[position + i] = static_cast<std::uint8_t>(n >> (8 * i));
}

} // namespace

std::optional<std::string> image_extension_reconnue(const fs::path& chemin)
{
    auto e = fichiers::extension_minuscule(chemin);
    if (!e)
        return std::nullopt;
    for (auto x : EXTENSIONS)
        if (*e == x)
            return e;
    return std::nullopt;
}

std::optional<std::string_view> image_sorte_par_contenu(std::span<const std::uint8_t> o)
{
    if (o.size() >= 3 && o[0] == 0xFF && o[1] == 0xD8 && o[2] == 0xFF)
        return "jpeg";
    if (a(o, 0, "\x89PNG\r\n\x1a\n"))
        return "png";
    if (o.size() >= 13 && a(o, 0, "RIFF") && a(o, 8, "WEBP"))
        return "webp";
    if (a(o, 0, "GIF87a") || a(o, 0, "GIF89a"))
        return "gif";
    if (o.size() >= 27 && a(o, 0, "BM"))
        return "bmp";
    if (a(o, 0, std::string_view("II*\0", 4)) || a(o, 0, std::string_view("MM\0*", 4)))
        return "tiff";
    if (o.size() >= 13 && a(o, 4, "ftyp")) {
        for (auto m : MARQUES_HEIC)
            if (a(o, 8, m))
                return "heic";
        if (a(o, 8, "avif") || a(o, 8, "avis"))
            return "avif";
    }
    return std::nullopt;
}

bool image_contenu_conforme(std::string_view extension, std::span<const std::uint8_t> octets)
{
    std::string_view attendu = extension;
    if (extension == "jpg" || extension == "jpeg")
        attendu = "jpeg";
    else if (extension == "tif" || extension == "tiff")
        attendu = "tiff";
    else if (extension == "heic" || extension == "heif")
        attendu = "heic";
    auto sorte = image_sorte_par_contenu(octets);
    return sorte && *sorte == attendu;
}

std::vector<std::uint8_t> toile_blanche()
{
    constexpr std::uint32_t largeur = 1280, hauteur = 720, pixels = largeur * hauteur * 3, total = 54 + pixels;
    std::vector<std::uint8_t> o(total, 0);
    o[0] = 'B';
    o[1] = 'M';
    ecrire_u32(o, 2, total);
    ecrire_u32(o, 10, 54);
    ecrire_u32(o, 14, 40);
    ecrire_u32(o, 18, largeur);
    ecrire_u32(o, 22, hauteur);
    o[26] = 1;  // planes
    o[28] = 24; // bits per pixel
    ecrire_u32(o, 34, pixels);
    ecrire_u32(o, 38, 2835);
    ecrire_u32(o, 42, 2835);
    std::memset(o.data() + 54, 0xFF, pixels);
    return o;
}

} // namespace zizuze::image
