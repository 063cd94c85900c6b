#include "cadre/pages_locales/pages_locales.hpp"

#include <array>
#include <brotli/decode.h>

// Each compressed file is pulled into read-only data by the assembler.
#define ZZ_ACTIF(n, chemin, fichier)                                                                  \
    asm(".section .rodata\n.balign 16\n.global zz_page_" #n "\nzz_page_" #n ":\n.incbin \"" fichier  \
        "\"\n.global zz_page_" #n "_fin\nzz_page_" #n "_fin:\n.previous");                         \
    extern "C" const std::uint8_t zz_page_##n[], zz_page_##n##_fin[];
#include "liste_actifs.inc"
#undef ZZ_ACTIF

namespace zizuze::pages_locales {

namespace {

#define ZZ_ACTIF(n, chemin, fichier)                                                                  \
    Actif{chemin, std::span<const std::uint8_t>(zz_page_##n, static_cast<std::size_t>(zz_page_##n##_fin - zz_page_##n))},
const Actif TABLE[] = {
#include "liste_actifs.inc"
};
#undef ZZ_ACTIF

} // namespace

std::span<const Actif> actifs()
{
    return TABLE;
}

std::string_view type_mime(std::string_view chemin)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> types = {{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".json", "application/json"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {".svg", "image/svg+xml"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    for (auto& [extension, type] : types)
        if (chemin.ends_with(extension))
            return type;
    return "application/octet-stream";
}

std::optional<std::vector<std::uint8_t>> decompresser(std::span<const std::uint8_t> brotli)
{
    auto* d = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!d)
        return std::nullopt;
    std::vector<std::uint8_t> r;
    std::size_t reste_entree = brotli.size();
    const std::uint8_t* entree = brotli.data();
    BrotliDecoderResult etat = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (etat == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t deja = r.size();
        r.resize(deja + std::max<std::size_t>(brotli.size() * 4, 1 << 16));
        std::size_t reste_sortie = r.size() - deja;
        std::uint8_t* sortie = r.data() + deja;
        etat = BrotliDecoderDecompressStream(d, &reste_entree, &entree, &reste_sortie, &sortie, nullptr);
        r.resize(r.size() - reste_sortie);
    }
    BrotliDecoderDestroyInstance(d);
    if (etat != BROTLI_DECODER_RESULT_SUCCESS)
        return std::nullopt;
    return r;
}

std::optional<cadre::PageEmbarquee> page(std::string_view chemin)
{
    for (const auto& a : TABLE)
        if (a.chemin == chemin) {
            auto octets = decompresser(a.brotli);
            if (!octets)
                return std::nullopt;
            return cadre::PageEmbarquee{std::string(type_mime(chemin)), std::move(*octets)};
        }
    return std::nullopt;
}

cadre::TablePages table_pages()
{
    cadre::TablePages t;
    for (const auto& a : TABLE)
        if (auto p = page(a.chemin))
            t.emplace(std::string(a.chemin), std::move(*p));
    return t;
}

} // namespace zizuze::pages_locales
