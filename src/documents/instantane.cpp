#include "documents/instantane.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "cadre/url.hpp"
#include "coquille/texte.hpp"
#include "documents/sortes/descriptions.hpp"
#include "documents/sortes/fenetres.hpp"
#include "fichiers/gardes.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::documents {

namespace {

constexpr double TAILLE_MAX = 20000;

bool est_entier(const nlohmann::json& v)
{
    return v.is_number_integer() || v.is_number_unsigned();
}

} // namespace

std::map<std::string, std::string> parametres_d_adresse(const std::string& adresse)
{
    std::map<std::string, std::string> r;
    auto a = cadre::analyser_url(adresse);
    if (!a)
        return r;
    std::string_view q = a->requete;
    while (!q.empty()) {
        auto fin = q.find('&');
        std::string_view paire = q.substr(0, fin);
        q = fin == std::string_view::npos ? std::string_view() : q.substr(fin + 1);
        if (paire.empty())
            continue;
        auto egal = paire.find('=');
        auto decoder = [](std::string_view s) {
            std::string t(s);
            std::replace(t.begin(), t.end(), '+', ' ');
            return plateforme::decoder_pourcent_octets(t);
        };
        r[decoder(paire.substr(0, egal))] = egal == std::string_view::npos ? "" : decoder(paire.substr(egal + 1));
    }
    return r;
}

std::optional<nlohmann::json> place_de_fenetre(const cadre::Fenetre& fenetre)
{
    auto e = fenetre.etat();
    if (!e)
        return std::nullopt;
    return nlohmann::json{
        {"x", static_cast<std::int32_t>(e->position.x)},
        {"y", static_cast<std::int32_t>(e->position.y)},
        {"l", static_cast<std::uint32_t>(std::max(0.0, e->taille.largeur))},
        {"h", static_cast<std::uint32_t>(std::max(0.0, e->taille.hauteur))},
        {"max", e->maximisee},
    };
}

bool place_sur_un_ecran(const std::vector<cadre::Ecran>& ecrans, double x, double y, double l, double h)
{
    for (const auto& e : ecrans) {
        // Windows and displays both come in the toolkit's units.
        double ex = e.position.x, ey = e.position.y, el = e.taille.largeur, eh = e.taille.hauteur;
        double dx = std::min(x + l, ex + el) - std::max(x, ex);
        double dy = std::min(y + h, ey + eh) - std::max(y, ey);
        if (dx >= 80 && dy >= 40)
            return true;
    }
    return false;
}

void place_appliquer(const cadre::Application& appli, const std::string& label, const nlohmann::json& place)
{
    auto f = appli.fenetre(label);
    if (!f || !place.is_object())
        return;
    bool max = place.contains("max") && place["max"].is_boolean() && place["max"].get<bool>();
    if (max && !(place.contains("x") && est_entier(place["x"]))) {
        (void)f->appliquer(cadre::op::Maximiser{});
        return;
    }
    for (const char* cle : {"x", "y", "l", "h"})
        if (!place.contains(cle) || !est_entier(place[cle]))
            return;
    if (!place["l"].is_number_unsigned() && place["l"].get<std::int64_t>() < 0)
        return;
    if (!place["h"].is_number_unsigned() && place["h"].get<std::int64_t>() < 0)
        return;
    double x = double(place["x"].get<std::int64_t>()), y = double(place["y"].get<std::int64_t>());
    double l = std::min(TAILLE_MAX, double(place["l"].get<std::uint64_t>()));
    double h = std::min(TAILLE_MAX, double(place["h"].get<std::uint64_t>()));
    if (max) {
        (void)f->appliquer(cadre::op::Maximiser{});
        return;
    }
    auto ecrans = appli.ecrans();
    if (!ecrans || !place_sur_un_ecran(*ecrans, x, y, l, h))
        return;
    if (l < 200 || h < 150)
        return;
    (void)f->appliquer(cadre::op::Redimensionner{cadre::Taille{l, h}});
    (void)f->appliquer(cadre::op::Deplacer{cadre::Position{x, y}});
}

std::string titre_de_document(std::string_view titre)
{
    std::string_view t = coquille::rogner(titre);
    if (t.ends_with("— ZIZUZE"))
        t.remove_suffix(std::string_view("— ZIZUZE").size());
    else if (t.ends_with("- ZIZUZE"))
        t.remove_suffix(std::string_view("- ZIZUZE").size());
    t = coquille::rogner(t);
    if (t.starts_with("ZIZUZE —"))
        t.remove_prefix(std::string_view("ZIZUZE —").size());
    t = coquille::rogner(t);
    std::string r = coquille::texte_propre(t, 120);
    // texte_propre keeps line feeds; a title keeps none.
    std::erase(r, '\n');
    return r.empty() ? "ZIZUZE" : r;
}

std::optional<nlohmann::json> fiche_de_document(const cadre::Application& appli, const std::string& label,
                                                const DescriptionSorte* sorte,
                                                const std::optional<nlohmann::json>& position)
{
    if (!sorte || sorte->gardee_par_son_module)
        return std::nullopt;
    auto f = appli.fenetre(label);
    if (!f)
        return std::nullopt;
    auto place = place_de_fenetre(*f);
    nlohmann::json fiche = {
        {"genre", sorte->identifiant()},
        {"position", position ? *position : nlohmann::json()},
        {"place", place ? *place : nlohmann::json()},
    };
    std::string_view prefixe = sorte->prefixe();
    std::string id = !sorte->labels.exact && label.starts_with(prefixe) ? label.substr(prefixe.size()) : std::string();
    if (sorte->fiche) {
        if (!sorte->fiche(appli, *f, id, fiche))
            return std::nullopt;
        return fiche;
    }
    if (!sorte->avec_fichiers())
        return std::nullopt;
    auto chemin = fichier_de_fenetre(appli, *sorte, label);
    if (!chemin)
        return std::nullopt;
    fiche["chemin"] = fichiers::texte_de_chemin(*chemin);
    return fiche;
}

std::string etat_messagerie(const cadre::Application& appli)
{
    auto f = appli.fenetre("main");
    if (!f)
        return "fermee";
    auto v = f->est_visible();
    return v && *v ? "visible" : "rangee";
}

void effacer_documents_ouverts()
{
    if (auto chemin = chemin_donnees_documents(NOM_DOCUMENTS_OUVERTS)) {
        std::error_code ec;
        std::filesystem::remove(*chemin, ec);
    }
}

} // namespace zizuze::documents
