#include "correcteur/fichiers.hpp"

#include <array>

#include "coquille/dossiers_appli.hpp"

namespace zizuze::correcteur {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 14> LANGUES_CORRECTEUR{"fr", "en", "en-gb", "es", "de", "it", "pt",
                                                             "pt-pt", "nl", "pl", "ro", "sv", "da", "ru"};
constexpr std::array<std::string_view, 5> LANGUES_SYNONYMES{"fr", "en", "es", "de", "it"};

template <std::size_t N>
bool parmi(const std::array<std::string_view, N>& liste, std::string_view v)
{
    for (auto l : liste)
        if (l == v)
            return true;
    return false;
}

std::expected<fs::path, std::string> dans_donnees(const char* dossier)
{
    auto d = coquille::dossier_donnees_cadre();
    if (!d)
        return std::unexpected("dossier de l'appli introuvable : dossier personnel inconnu");
    return *d / dossier;
}

std::string_view sans_barres(std::string_view site)
{
    while (site.ends_with('/'))
        site.remove_suffix(1);
    return site;
}

} // namespace

std::expected<std::string, std::string> correcteur_nom_valide(std::string_view nom)
{
    if (nom == "hunspell.wasm")
        return std::string(nom);
    const auto point = nom.rfind('.');
    if (point == std::string_view::npos || !parmi(LANGUES_CORRECTEUR, nom.substr(0, point)))
        return std::unexpected("fichier inconnu");
    const auto ext = nom.substr(point + 1);
    if (ext != "aff" && ext != "dic")
        return std::unexpected("fichier inconnu");
    return std::string(nom);
}

std::expected<std::string, std::string> synonymes_langue_valide(std::string_view code)
{
    if (!parmi(LANGUES_SYNONYMES, code))
        return std::unexpected("langue inconnue");
    return std::string(code);
}

std::expected<fs::path, std::string> correcteur_chemin(std::string_view nom)
{
    auto d = dans_donnees("correcteur");
    if (!d)
        return d;
    return *d / std::string(nom);
}

std::expected<fs::path, std::string> synonymes_chemin(std::string_view code)
{
    auto d = dans_donnees("synonymes");
    if (!d)
        return d;
    return *d / (std::string(code) + ".json");
}

std::string correcteur_adresse(std::string_view site, std::string_view nom)
{
    return std::string(sans_barres(site)) + "/correcteur/" + std::string(nom);
}

std::string synonymes_adresse(std::string_view site, std::string_view code)
{
    return std::string(sans_barres(site)) + "/synonymes/" + std::string(code) + ".json";
}

} // namespace zizuze::correcteur
