#include "appli/barre_theme.hpp"

#include <fmt/format.h>
#include <vector>

#include "coquille/dossiers_appli.hpp"
#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"
#include "plateforme/mise_de_cote.hpp"

namespace zizuze::appli {

namespace {

// Length of the Unicode white space character at the start of s, 0 when there is none.
std::size_t espace_en_tete(std::string_view s)
{
    if (s.empty())
        return 0;
    unsigned char c = s[0];
    if (c == ' ' || (c >= 0x09 && c <= 0x0d))
        return 1;
    static constexpr std::string_view espaces[] = {
        "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
        "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
    for (auto e : espaces)
        if (s.starts_with(e))
            return e.size();
    return 0;
}

std::vector<std::string_view> mots(std::string_view s)
{
    std::vector<std::string_view> r;
    while (!s.empty()) {
        if (auto n = espace_en_tete(s)) {
            s.remove_prefix(n);
            continue;
        }
        std::size_t i = 0;
        while (i < s.size() && espace_en_tete(s.substr(i)) == 0)
            ++i;
        r.push_back(s.substr(0, i));
        s.remove_prefix(i);
    }
    return r;
}

} // namespace

std::optional<Couleur> couleur_hex(std::string_view texte)
{
    texte = coquille::rogner(texte);
    if (!texte.starts_with('#'))
        return std::nullopt;
    texte.remove_prefix(1);
    for (char c : texte)
        if (plateforme::valeur_hexa(c) < 0)
            return std::nullopt;
    auto h = [texte](std::size_t i) { return plateforme::valeur_hexa(texte[i]); };
    if (texte.size() == 3)
        return Couleur{std::uint8_t(h(0) * 17), std::uint8_t(h(1) * 17), std::uint8_t(h(2) * 17)};
    if (texte.size() == 6)
        return Couleur{std::uint8_t(h(0) * 16 + h(1)), std::uint8_t(h(2) * 16 + h(3)), std::uint8_t(h(4) * 16 + h(5))};
    return std::nullopt;
}

std::optional<BarreTheme> lire_barre_theme(std::string_view texte)
{
    auto m = mots(texte);
    if (m.empty())
        return std::nullopt;
    BarreTheme b;
    if (m[0] == "clair")
        b.theme = cadre::Theme::clair;
    else if (m[0] == "sombre")
        b.theme = cadre::Theme::sombre;
    else if (m[0] == "systeme")
        b.theme = cadre::Theme::systeme;
    else
        return std::nullopt;
    if (m.size() > 1)
        b.fond = couleur_hex(m[1]);
    if (m.size() > 2)
        b.texte = couleur_hex(m[2]);
    return b;
}

std::string ecrire_barre_theme(const BarreTheme& b)
{
    auto couleur = [](const std::optional<Couleur>& c) {
        return c ? fmt::format("#{:02x}{:02x}{:02x}", (*c)[0], (*c)[1], (*c)[2]) : std::string("-");
    };
    const char* mot = b.theme == cadre::Theme::clair ? "clair" : b.theme == cadre::Theme::sombre ? "sombre" : "systeme";
    return fmt::format("{} {} {}", mot, couleur(b.fond), couleur(b.texte));
}

std::optional<std::filesystem::path> chemin_barre_theme()
{
    auto dossier = coquille::dossier_donnees_cadre();
    if (!dossier)
        return std::nullopt;
    return *dossier / "barre-theme.txt";
}

std::optional<cadre::Theme> theme_force(cadre::Theme t)
{
    if (t == cadre::Theme::systeme)
        return std::nullopt;
    return t;
}

std::optional<cadre::Theme> theme_enregistre()
{
    auto chemin = chemin_barre_theme();
    if (!chemin)
        return std::nullopt;
    // The file is UTF-8 text naming a theme: anything else is set aside and told.
    std::optional<BarreTheme> b;
    (void)plateforme::lire_ou_mettre_de_cote(*chemin, "apparence", [&b](std::string_view texte) {
        if (coquille::utf8_valide(texte))
            b = lire_barre_theme(texte);
        return b ? std::optional<std::string>() : std::optional<std::string>("aucun thème reconnu");
    });
    if (b)
        return b->theme;
    return std::nullopt;
}

void appliquer_barre_theme(const cadre::Fenetre& fenetre)
{
    if (auto t = theme_enregistre())
        (void)fenetre.theme(theme_force(*t));
}

} // namespace zizuze::appli
