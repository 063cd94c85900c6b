#include "cadre/acces.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cadre/ipc.hpp"
#include "cadre/url.hpp"

namespace zizuze::cadre {

const Permission* EntreeManifeste::trouver(std::string_view identifiant) const
{
    auto it = std::ranges::lower_bound(permissions, identifiant, {}, &Permission::identifiant);
    if (it == permissions.end() || it->identifiant != identifiant)
        return nullptr;
    return &*it;
}

bool motif_fenetre(std::string_view motif, std::string_view label)
{
    if (motif.ends_with('*'))
        return label.starts_with(motif.substr(0, motif.size() - 1));
    return motif == label;
}

namespace {

struct MotifUrl {
    std::string origine;
    bool tout_chemin = false;
};

std::optional<MotifUrl> lire_motif_url(std::string_view motif)
{
    MotifUrl m;
    if (motif.ends_with("/*")) {
        m.tout_chemin = true;
        motif.remove_suffix(2);
    }
    auto a = analyser_url(motif);
    if (!a || !a->chemin.empty() || !a->requete.empty() || !a->fragment.empty() || a->identifiants
        || motif.find('*') != std::string_view::npos)
        return std::nullopt;
    auto o = origine_de(*a);
    if (!o)
        return std::nullopt;
    m.origine = *o;
    return m;
}

} // namespace

bool motif_url(std::string_view motif, std::string_view url)
{
    auto m = lire_motif_url(motif);
    auto a = analyser_url(url);
    if (!m || !a)
        return false;
    auto o = origine_de(*a);
    if (!o || *o != m->origine)
        return false;
    return m->tout_chemin || a->chemin.empty() || a->chemin == "/";
}

bool motif_joker(std::string_view motif, std::string_view texte)
{
    // Classic glob with "*" only, linear backtracking on the last star.
    std::size_t m = 0, t = 0, etoile = std::string_view::npos, reprise = 0;
    while (t < texte.size()) {
        if (m < motif.size() && motif[m] == '*') {
            etoile = m++;
            reprise = t;
        } else if (m < motif.size() && motif[m] == texte[t]) {
            ++m;
            ++t;
        } else if (etoile != std::string_view::npos) {
            m = etoile + 1;
            t = ++reprise;
        } else {
            return false;
        }
    }
    while (m < motif.size() && motif[m] == '*')
        ++m;
    return m == motif.size();
}

std::expected<TableAcces, std::string> TableAcces::resoudre(const Manifeste& manifeste,
                                                             const std::vector<Capacite>& capacites)
{
    TableAcces table;
    for (const auto& cap : capacites) {
        for (const auto& f : cap.fenetres)
            if (f.empty() || f.find('*') < f.size() - 1)
                return std::unexpected(fmt::format("capacité {} : motif de fenêtre illisible : {}", cap.identifiant, f));
        for (const auto& u : cap.pages_site)
            if (!lire_motif_url(u))
                return std::unexpected(fmt::format("capacité {} : motif d'adresse illisible : {}", cap.identifiant, u));

        for (const auto& octroi : cap.permissions) {
            std::string_view cle = octroi.proprietaire.empty() ? CLE_APPLI : std::string_view(octroi.proprietaire);
            auto entree = manifeste.find(cle);
            std::vector<const Permission*> liste;
            if (entree != manifeste.end()) {
                if (octroi.identifiant == "default" && entree->second.defaut) {
                    for (const auto& id : *entree->second.defaut)
                        if (const Permission* p = entree->second.trouver(id))
                            liste.push_back(p);
                } else if (const Permission* p = entree->second.trouver(octroi.identifiant)) {
                    liste.push_back(p);
                }
            }
            if (liste.empty())
                return std::unexpected(fmt::format("capacité {} : permission inconnue : {}{}{}", cap.identifiant,
                                                   octroi.proprietaire, octroi.proprietaire.empty() ? "" : ":",
                                                   octroi.identifiant));
            std::optional<std::size_t> portee;
            if (octroi.portee) {
                portee = table.portees.size();
                table.portees.push_back(*octroi.portee);
            }
            // The framework's groups ("core:window") are called as "plugin:window|...".
            std::string_view plugin = octroi.proprietaire;
            if (plugin.starts_with("core:"))
                plugin.remove_prefix(5);
            auto ajouter = [&](auto& carte, const std::string& commande) {
                std::string cle_commande =
                    octroi.proprietaire.empty() ? commande : fmt::format("plugin:{}|{}", plugin, commande);
                auto& entrees_commande = carte[cle_commande];
                if (cap.pages_propres)
                    entrees_commande.push_back({true, {}, cap.fenetres, portee});
                for (const auto& u : cap.pages_site)
                    entrees_commande.push_back({false, u, cap.fenetres, portee});
            };
            for (const Permission* p : liste) {
                for (const auto& c : p->commandes_autorisees)
                    ajouter(table.entrees, c);
                for (const auto& c : p->commandes_refusees)
                    ajouter(table.refusees, c);
            }
        }
    }
    return table;
}

namespace {

bool correspond(const EntreeAcces& e, std::string_view fenetre, const OriginePage& origine)
{
    bool contexte = e.pages_propres ? origine.propre : (!origine.propre && motif_url(e.motif_url, origine.url));
    if (!contexte)
        return false;
    return std::ranges::any_of(e.fenetres, [&](const std::string& m) { return motif_fenetre(m, fenetre); });
}

} // namespace

std::expected<std::vector<const Portee*>, std::string>
TableAcces::verifier(std::string_view commande, std::string_view fenetre, const OriginePage& origine) const
{
    if (auto r = refusees.find(commande); r != refusees.end())
        for (const auto& e : r->second)
            if (correspond(e, fenetre, origine))
                return std::unexpected(fmt::format("{} not allowed by ACL", commande));
    auto it = entrees.find(commande);
    if (it == entrees.end())
        return std::unexpected(fmt::format("{} not allowed by ACL", commande));
    std::vector<const Portee*> portees;
    bool admis = false;
    for (const auto& e : it->second) {
        if (!correspond(e, fenetre, origine))
            continue;
        admis = true;
        if (e.portee)
            portees.push_back(&this->portees[*e.portee]);
    }
    if (!admis)
        return std::unexpected(fmt::format("{} not allowed by ACL", commande));
    return portees;
}

} // namespace zizuze::cadre
