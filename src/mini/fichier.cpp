#include <algorithm>

#include <nlohmann/json.hpp>

#include "coquille/dossiers_appli.hpp"
#include "coquille/texte.hpp"
#include "mini/etat.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/mise_de_cote.hpp"

namespace zizuze::mini {

namespace {

bool sorte_connue(std::string_view s)
{
    return std::any_of(SORTES.begin(), SORTES.end(), [&](const SorteMini& m) { return s == m.sorte; });
}

} // namespace

std::optional<std::filesystem::path> chemin_mini_fenetres()
{
    auto d = coquille::dossier_donnees_cadre();
    if (!d)
        return std::nullopt;
    return *d / NOM_FICHIER_MINI;
}

MiniFenetres lire_mini_fenetres(std::string_view texte)
{
    MiniFenetres m;
    if (!coquille::utf8_valide(texte))
        return m;
    auto racine = nlohmann::json::parse(texte, nullptr, false);
    if (racine.is_discarded() || !racine.is_object())
        return m;
    if (auto o = racine.find("ouvertes"); o != racine.end() && o->is_array())
        for (const auto& e : *o)
            if (e.is_string() && sorte_connue(e.get_ref<const std::string&>()))
                m.ouvertes.push_back(e.get<std::string>());
    if (auto l = racine.find("liste"); l != racine.end() && l->is_string() &&
                                       coquille::identifiant_hex_valide(l->get_ref<const std::string&>()))
        m.liste = l->get<std::string>();
    if (auto p = racine.find("premierPlan"); p != racine.end() && p->is_boolean())
        m.premier_plan = p->get<bool>();
    return m;
}

std::string texte_mini_fenetres(const MiniFenetres& m)
{
    nlohmann::json j = {{"liste", m.liste ? nlohmann::json(*m.liste) : nlohmann::json(nullptr)},
                        {"ouvertes", m.ouvertes},
                        {"premierPlan", m.premier_plan}};
    return j.dump();
}

std::optional<std::string> mini_fenetres_abime(std::string_view texte)
{
    if (!coquille::utf8_valide(texte))
        return "texte non UTF-8";
    nlohmann::json racine;
    return plateforme::objet_json_abime(texte, racine);
}

MiniFenetres mini_charger_etat()
{
    auto chemin = chemin_mini_fenetres();
    if (!chemin)
        return {};
    auto texte = plateforme::lire_ou_mettre_de_cote(*chemin, "mini-fenêtres", mini_fenetres_abime);
    if (!texte)
        return {};
    return lire_mini_fenetres(*texte);
}

void mini_sauver(const MiniFenetres& m)
{
    auto chemin = chemin_mini_fenetres();
    if (!chemin)
        return;
    (void)plateforme::creer_dossiers_prives(chemin->parent_path());
    (void)plateforme::remplacer_fichier_ou_signaler(*chemin, texte_mini_fenetres(m));
}

double mini_hauteur(std::string_view sorte)
{
    for (const auto& s : SORTES)
        if (sorte == s.sorte)
            return s.hauteur;
    return 270;
}

std::optional<std::string> mini_sorte_du_libelle(std::string_view label)
{
    if (label.size() <= 5 || !label.starts_with("mini-"))
        return std::nullopt;
    auto reste = label.substr(5);
    if (!sorte_connue(reste))
        return std::nullopt;
    return std::string(reste);
}

std::expected<std::string, std::string> mini_sorte_appelante(std::string_view label)
{
    if (auto s = mini_sorte_du_libelle(label))
        return *s;
    return std::unexpected("réservé aux mini-fenêtres");
}

} // namespace zizuze::mini
