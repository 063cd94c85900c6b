#include "raccourcis/raccourcis.hpp"

#include <array>

#include "cadre/url.hpp"
#include "coquille/texte.hpp"

namespace zizuze::raccourcis {

namespace {

constexpr std::array<std::string_view, 16> SECTIONS = {
    "chat",   "contacts", "carte", "notes",    "lists",    "albums",  "documents", "agenda",
    "polls",  "games",    "boutique", "goals", "parental", "discover", "support",  "tournaments",
};

// The site's games, a build setting: comma-separated identifiers (checked when the build is
// configured), as the site lists them.
constexpr std::string_view JEUX_SITE = ZIZUZE_JEUX_SITE;

std::vector<std::string_view> jeux_du_site()
{
    std::vector<std::string_view> jeux;
    std::string_view reste = JEUX_SITE;
    while (!reste.empty()) {
        const auto virgule = reste.find(',');
        if (auto j = reste.substr(0, virgule); !j.empty())
            jeux.push_back(j);
        if (virgule == std::string_view::npos)
            break;
        reste.remove_prefix(virgule + 1);
    }
    return jeux;
}


} // namespace

std::vector<RaccourciSite> construire_table(std::span<const std::string_view> jeux)
{
    std::vector<RaccourciSite> t;
    t.reserve(SECTIONS.size() + jeux.size());
    // GCC 12 at -O2 takes the prefix that operator+(const char*, std::string&&) inserts for an
    // overflow of the string (false -Wstringop-overflow / -Wrestrict, GCC bug 105329); it points
    // at the function's end, hence the region up to there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wrestrict"
    for (auto s : SECTIONS)
        t.push_back({std::string(s), "/" + std::string(s)});
    for (auto j : jeux)
        t.push_back({"jeu-" + std::string(j), "/games?jeu=" + std::string(j)});
    return t;
}
#pragma GCC diagnostic pop

std::span<const RaccourciSite> table_raccourcis()
{
    static const std::vector<RaccourciSite> table = construire_table(jeux_du_site());
    return table;
}

std::optional<RaccourciSite> raccourci_chercher(std::string_view nom)
{
    if (nom.empty())
        return std::nullopt;
    for (const auto& r : table_raccourcis())
        if (r.nom == nom)
            return r;
    return std::nullopt;
}

std::optional<RaccourciSite> raccourci_des_arguments(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        auto a = coquille::rogner(arguments[i]);
        if (!a.starts_with(PREFIXE_LIEN))
            continue;
        a.remove_prefix(PREFIXE_LIEN.size());
        while (a.ends_with('/'))
            a.remove_suffix(1);
        if (auto r = raccourci_chercher(a))
            return r;
    }
    return std::nullopt;
}

std::optional<std::string> adresse_du_raccourci(const std::string& site, const RaccourciSite& raccourci)
{
    auto base = cadre::analyser_url(site);
    if (!base)
        return std::nullopt;
    auto origine = cadre::origine_de(*base);
    if (!origine)
        return std::nullopt;
    std::string adresse = *origine + raccourci.chemin;
    if (!cadre::analyser_url(adresse))
        return std::nullopt;
    return adresse;
}

} // namespace zizuze::raccourcis
