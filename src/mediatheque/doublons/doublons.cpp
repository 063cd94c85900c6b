#include "mediatheque/doublons/doublons.hpp"
#include "mediatheque/enregistrements/json/membre.hpp"

#include "mediatheque/doublons/ordres.hpp"
#include "mediatheque/noms/noms_titres.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_map>

namespace zizuze::mediatheque {

namespace {

bool identifiants_compatibles(const ElementDoublon& a, const ElementDoublon& b)
{
    return !a.identifiant || !b.identifiant || *a.identifiant == *b.identifiant;
}

bool annees_compatibles(const ElementDoublon& a, const ElementDoublon& b, bool inconnue_compatible)
{
    if (a.annee && b.annee)
        return (*a.annee > *b.annee ? *a.annee - *b.annee : *b.annee - *a.annee) <= 1;
    return inconnue_compatible || (!a.annee && !b.annee);
}

// An element that says nothing about which work it is.
bool sans_indice(const ElementDoublon& e) { return !e.identifiant && !e.annee; }
bool porte_indice(const ElementDoublon& e) { return (e.identifiant && !e.identifiant->empty()) || e.annee; }

nlohmann::json version_json(const nlohmann::json& copie)
{
    const auto& lu = membre(copie, "lu");
    const auto& video = membre(copie, "video");
    nlohmann::json audio = nlohmann::json::array();
    if (const auto& pistes = membre(copie, "audio"); pistes.is_array())
        for (std::size_t i = 0; i < pistes.size() && i < 20; ++i) {
            nlohmann::json p = nlohmann::json::object();
            for (auto cle : {"rang", "codec", "canaux", "profil", "titre", "langue"})
                p[cle] = membre(pistes[i], cle);
            audio.push_back(std::move(p));
        }
    return {{"id", membre(copie, "id")},
            {"nomFichier", membre(copie, "nomFichier")},
            {"qualite", membre(lu, "qualite")},
            {"codec", membre(video, "codec")},
            {"largeur", membre(video, "largeur")},
            {"hauteur", membre(video, "hauteur")},
            {"hdr", membre(video, "hdr")},
            {"dureeS", membre(copie, "dureeS")},
            {"taille", membre(copie, "taille")},
            {"audio", std::move(audio)}};
}

} // namespace

std::size_t doublons_racine(std::vector<std::size_t>& parents, std::size_t i)
{
    auto racine = i;
    while (parents[racine] != racine)
        racine = parents[racine];
    while (parents[i] != racine) {
        auto suivant = parents[i];
        parents[i] = racine;
        i = suivant;
    }
    return racine;
}

void doublons_unir(std::vector<std::size_t>& parents, std::size_t a, std::size_t b)
{
    parents[doublons_racine(parents, a)] = doublons_racine(parents, b);
}

std::vector<std::vector<std::size_t>> doublons_grouper(std::span<const ElementDoublon> elements,
                                                       bool annee_inconnue_compatible)
{
    const auto n = elements.size();
    std::vector<std::size_t> parents(n);
    for (std::size_t i = 0; i < n; ++i)
        parents[i] = i;
    // Whether a group already holds an element with a year or an identifier: an element
    // without either may join one such group, never bridge two of them.
    std::vector<bool> indice(n);
    // The identifier of each group's members (they all agree): two groups with different
    // identifiers never join, whichever copy comes first.
    std::vector<const std::string*> identifiant(n, nullptr);
    for (std::size_t i = 0; i < n; ++i) {
        indice[i] = porte_indice(elements[i]);
        if (elements[i].identifiant && !elements[i].identifiant->empty())
            identifiant[i] = &*elements[i].identifiant;
    }
    auto unir = [&](std::size_t a, std::size_t b) {
        auto ra = doublons_racine(parents, a), rb = doublons_racine(parents, b);
        if (ra == rb)
            return;
        if (identifiant[ra] && identifiant[rb] && *identifiant[ra] != *identifiant[rb])
            return;
        bool i = indice[ra] || indice[rb];
        const auto* id = identifiant[ra] ? identifiant[ra] : identifiant[rb];
        doublons_unir(parents, a, b);
        const auto r = doublons_racine(parents, b);
        indice[r] = i;
        identifiant[r] = id;
    };

    std::unordered_map<std::string, std::size_t> par_identifiant;
    std::unordered_map<std::string, std::vector<std::size_t>> par_titre;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& e = elements[i];
        if (e.identifiant && !e.identifiant->empty()) {
            auto [it, nouveau] = par_identifiant.try_emplace(*e.identifiant, i);
            if (!nouveau)
                unir(i, it->second);
        }
        auto titre = noms_normaliser(e.titre);
        if (titre.empty())
            continue;
        auto& inscrits = par_titre[titre];
        for (auto j : inscrits) {
            const auto& autre = elements[j];
            if (!identifiants_compatibles(e, autre) || !annees_compatibles(e, autre, annee_inconnue_compatible))
                continue;
            if (sans_indice(e) || sans_indice(autre)) {
                auto ri = doublons_racine(parents, i), rj = doublons_racine(parents, j);
                if (ri != rj && indice[ri] && indice[rj])
                    continue;
            }
            unir(i, j);
        }
        inscrits.push_back(i);
    }

    std::vector<std::vector<std::size_t>> groupes;
    std::unordered_map<std::size_t, std::size_t> groupe_de_racine;
    for (std::size_t i = 0; i < n; ++i) {
        auto r = doublons_racine(parents, i);
        auto [it, nouveau] = groupe_de_racine.try_emplace(r, groupes.size());
        if (nouveau)
            groupes.emplace_back();
        groupes[it->second].push_back(i);
    }
    return groupes;
}

VersionsFusionnees versions_fusionner(std::vector<nlohmann::json> copies)
{
    VersionsFusionnees r;
    if (copies.empty())
        return r;
    std::stable_sort(copies.begin(), copies.end(), ordre_doublons);
    if (copies.size() == 1) {
        r.entree = std::move(copies.front());
        return r;
    }
    nlohmann::json versions = nlohmann::json::array();
    for (const auto& c : copies)
        versions.push_back(version_json(c));
    r.entree = std::move(copies.front());
    r.autres.assign(std::make_move_iterator(copies.begin() + 1), std::make_move_iterator(copies.end()));
    if (!r.entree.is_object())
        return r;
    r.entree["versions"] = std::move(versions);
    const auto& pour = membre(r.entree, "pourEnfants");
    if (pour.is_null()) {
        std::optional<bool> tous;
        for (const auto& a : r.autres)
            if (const auto& v = membre(a, "pourEnfants"); v.is_boolean())
                tous = tous.value_or(true) && v.get<bool>();
        r.entree["pourEnfants"] = tous ? nlohmann::json(*tous) : nlohmann::json();
    }
    return r;
}

} // namespace zizuze::mediatheque
