#include "texte/regles.hpp"

#include <array>

#include "coquille/texte.hpp"
#include "fichiers/emballage.hpp"
#include "fichiers/noms.hpp"
#include "hors_ligne/ouverture.hpp"
#include "ouvreurs/ouvreurs.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::texte {

namespace {

constexpr std::array EXTENSIONS{"txt", "md", "markdown", "log", "json"};

struct LigneFormat {
    FormatSous format;
    std::string_view id;
    std::string_view extension;
    std::string_view gardee; // empty: none
    bool suivi;
    std::uint64_t max;
};

constexpr std::array<LigneFormat, 9> FORMATS{{
    {FormatSous::md, "md", "md", "markdown", true, TAILLE_MAX_TEXTE},
    {FormatSous::txt, "txt", "txt", "", true, TAILLE_MAX_TEXTE},
    {FormatSous::txt_brut, "txt-brut", "txt", "", true, TAILLE_MAX_TEXTE},
    {FormatSous::html, "html", "html", "htm", false, TAILLE_MAX_TEXTE},
    {FormatSous::docx, "docx", "docx", "", false, TAILLE_MAX_EXPORT},
    {FormatSous::pdf, "pdf", "pdf", "", false, TAILLE_MAX_EXPORT},
    {FormatSous::log, "log", "log", "", true, TAILLE_MAX_TEXTE},
    {FormatSous::csv, "csv", "csv", "", false, TAILLE_MAX_TEXTE},
    {FormatSous::json, "json", "json", "", true, TAILLE_MAX_TEXTE},
}};

const LigneFormat& ligne(FormatSous f)
{
    return FORMATS[static_cast<std::size_t>(f)];
}

bool controle(char32_t c)
{
    return c < 32 || (c >= 127 && c <= 159);
}

bool interdit_dans_nom(char32_t c)
{
    return controle(c) || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' ||
           c == '\\' || c == '|';
}

// Walks the UTF-8 characters (an invalid byte counts as U+FFFD) and keeps at most
// `maximum` of those the test lets through.
template <class Garder>
std::string filtrer(std::string_view texte, std::size_t maximum, Garder garder)
{
    std::string propre = coquille::texte_depuis_octets(texte);
    std::string r;
    std::size_t gardes = 0;
    std::size_t i = 0;
    while (i < propre.size() && gardes < maximum) {
        auto octet = static_cast<unsigned char>(propre[i]);
        std::size_t n = octet < 0x80 ? 1 : octet < 0xE0 ? 2 : octet < 0xF0 ? 3 : 4;
        n = std::min(n, propre.size() - i);
        char32_t c = octet < 0x80 ? octet : 0;
        if (n == 2)
            c = ((octet & 0x1Fu) << 6) | (static_cast<unsigned char>(propre[i + 1]) & 0x3Fu);
        else if (n > 2)
            c = 0x800; // every character from three bytes on is outside the tested ranges
        if (garder(c)) {
            r.append(propre, i, n);
            ++gardes;
        }
        i += n;
    }
    return r;
}

std::string_view sans_points(std::string_view s, bool devant)
{
    while (!s.empty() && (devant ? s.front() : s.back()) == '.')
        devant ? s.remove_prefix(1) : s.remove_suffix(1);
    return s;
}

} // namespace

std::optional<std::string> texte_extension_reconnue(const std::filesystem::path& chemin)
{
    auto e = ouvreurs::extension_de(chemin.native());
    if (!e)
        return std::nullopt;
    for (const char* x : EXTENSIONS)
        if (*e == x)
            return e;
    return std::nullopt;
}

std::expected<std::string, std::string> texte_id_du_libelle(std::string_view label)
{
    if (!label.starts_with("texte-"))
        return std::unexpected(REFUS_FENETRE);
    return std::string(label.substr(6));
}

std::string texte_libelle_propre(std::string_view libelle)
{
    std::string r(coquille::rogner(filtrer(libelle, 60, [](char32_t c) { return !controle(c); })));
    return r.empty() ? std::string("Texte") : r;
}

std::pair<std::string, std::string> texte_nom_propose(std::string_view nom)
{
    std::string garde = fichiers::raccourcir_nom(
        filtrer(nom, std::string_view::npos, [](char32_t c) { return !interdit_dans_nom(c); }), 150);
    std::string_view s = coquille::rogner(garde);
    s = coquille::rogner(sans_points(s, true));
    s = coquille::rogner(sans_points(s, false));
    std::string propre(s);
    if (auto point = propre.rfind('.'); point != std::string::npos) {
        std::string e = plateforme::minuscules_ascii(std::string_view(propre).substr(point + 1));
        for (const char* x : EXTENSIONS)
            if (e == x)
                return {propre, e};
    }
    return {(propre.empty() ? std::string("texte") : propre) + ".txt", "txt"};
}

std::string texte_sorte_nouvelle(std::string_view ext)
{
    std::string e = plateforme::minuscules_ascii(ext);
    if (e == "md" || e == "markdown")
        return "md";
    if (e == "log" || e == "json")
        return e;
    return "txt";
}

std::string texte_nom_nouveau(std::string_view nom, std::string_view sorte)
{
    std::string garde = filtrer(nom, 80, [](char32_t c) { return !interdit_dans_nom(c); });
    std::string_view s = coquille::rogner(garde);
    // GCC 12 at -O2 takes the prefix that operator+(const char*, std::string&&) inserts for an
    // overflow of the string (false -Wstringop-overflow / -Wrestrict, GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wrestrict"
    const std::string fin = "." + std::string(sorte);
#pragma GCC diagnostic pop
    while (s.ends_with(fin))
        s.remove_suffix(fin.size());
    s = coquille::rogner(s);
    return s.empty() ? std::string("Sans titre") : std::string(s);
}

std::optional<FormatSous> format_sous_de_id(std::string_view id)
{
    for (const auto& l : FORMATS)
        if (l.id == id)
            return l.format;
    return std::nullopt;
}

std::string_view id_de_format(FormatSous f)
{
    return ligne(f).id;
}

std::string_view extension_de_format(FormatSous f)
{
    return ligne(f).extension;
}

std::optional<std::string_view> extension_gardee(FormatSous f)
{
    if (ligne(f).gardee.empty())
        return std::nullopt;
    return ligne(f).gardee;
}

bool format_suivi(FormatSous f)
{
    return ligne(f).suivi;
}

std::uint64_t taille_max_format(FormatSous f)
{
    return ligne(f).max;
}

bool contenu_conforme_au_format(FormatSous f, std::span<const std::uint8_t> octets)
{
    switch (f) {
    case FormatSous::html: return !octets.empty() && hors_ligne::ressemble_a_du_texte(octets);
    case FormatSous::docx: return hors_ligne::est_office_ooxml(octets);
    case FormatSous::pdf: return fichiers::signature_pdf(octets);
    default: return hors_ligne::ressemble_a_du_texte(octets);
    }
}

std::expected<void, std::string> texte_verifier_contenu(std::span<const std::uint8_t> octets)
{
    if (octets.size() > TAILLE_MAX_TEXTE)
        return std::unexpected("taille refusée");
    if (!hors_ligne::ressemble_a_du_texte(octets))
        return std::unexpected("le contenu n'est pas du texte");
    return {};
}

} // namespace zizuze::texte
