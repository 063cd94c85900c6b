#include "dossiers_pc/vue.hpp"

#include <algorithm>

#include "coquille/texte.hpp"
#include "dossiers_pc/noms.hpp"

namespace zizuze::dossiers_pc {

using json = nlohmann::json;

std::string cle_copie(std::string_view id, std::string_view rel)
{
    std::string octets(id);
    octets.push_back('\0');
    octets.append(rel);
    return coquille::sha256_hex(octets);
}

json vue_dossiers_pc(const DonneesDossiersPc& d, const Comptes& comptes)
{
    json dossiers = json::array();
    for (const auto& dp : d.reglages.dossiers) {
        const auto compte = comptes.find(dp.id);
        const bool compte_ok = compte != comptes.end();
        dossiers.push_back({{"id", dp.id},
                            {"nom", dp.nom},
                            {"libelle", libelle_chemin(dp.chemin, d.maison)},
                            {"connu", dp.connu ? json(*dp.connu) : json(nullptr)},
                            {"actif", dp.actif},
                            {"nb", compte_ok ? json(compte->second.first) : json(nullptr)},
                            {"tronque", compte_ok && compte->second.second}});
    }
    json proposes = json::array();
    for (const auto& [cle, chemin] : d.proposes) {
        const bool deja = std::ranges::any_of(d.reglages.dossiers, [&](const DossierPc& dp) { return dp.connu == cle; });
        if (!deja)
            proposes.push_back({{"connu", cle}, {"nom", nom_par_defaut(cle)}, {"libelle", libelle_chemin(chemin, d.maison)}});
    }
    return {{"sousDossiers", d.reglages.sous_dossiers}, {"dossiers", std::move(dossiers)}, {"proposes", std::move(proposes)}};
}

json statut_copie(const Reglages& r, std::string_view id, const EntreeDossierPc& e)
{
    if (e.dossier)
        return nullptr;
    const auto it = r.copies.find(cle_copie(id, e.rel));
    if (it == r.copies.end())
        return nullptr;
    const Copie& c = it->second;
    return {{"cloud", c.cloud}, {"le", c.le}, {"change", c.taille != e.taille || c.modifie != e.modifie}, {"masque", c.masque}};
}

json vue_entrees(const Reglages& r, std::string_view id, const ResultatParcours& p)
{
    json entrees = json::array();
    for (const auto& e : p.entrees)
        entrees.push_back({{"rel", e.rel},
                           {"nom", e.nom},
                           {"dossier", e.dossier},
                           {"taille", e.taille},
                           {"modifie", e.modifie},
                           {"copie", statut_copie(r, id, e)}});
    return {{"entrees", std::move(entrees)}, {"tronque", p.tronque}};
}

} // namespace zizuze::dossiers_pc
