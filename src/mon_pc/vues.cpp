#include "mon_pc/vues.hpp"

#include "coquille/texte.hpp"
#include "dossiers_gardes/garde.hpp"
#include "dossiers_gardes/noms.hpp"

namespace zizuze::mon_pc {

using json = nlohmann::json;

json vue_mon_pc(MonPc& m)
{
    const Config c = instantane_config(m);
    json dossiers = json::array();
    for (const auto& d : c.dossiers)
        dossiers.push_back({{"chemin", coquille::texte_de_nom(d.chemin.native())},
                            {"droit", texte_droit(d.droit)},
                            {"id", d.id},
                            {"nom", d.nom},
                            {"recus", d.recus},
                            {"reseau", dossiers_gardes::est_sur_volume(d.chemin)}});
    json telephones = json::array();
    for (const auto& t : c.telephones) {
        json dossier = nullptr;
        if (auto r = racine_sauvegarde(m, t))
            dossier = r->second + " \u203a ZIZUZE \u203a " + dossiers_gardes::nom_de_fichier_sur(t.nom);
        telephones.push_back({{"cree", t.cree},
                              {"id", t.id},
                              {"nom", t.nom},
                              {"sauvegarde",
                               {{"active", t.sauvegarde.active},
                                {"derniere", t.sauvegarde.derniere},
                                {"dossier", dossier},
                                {"nombre", t.sauvegarde.nombre},
                                {"octets", t.sauvegarde.octets}}},
                              {"vu", t.vu}});
    }
    return {{"actif", c.actif}, {"dossiers", dossiers}, {"telephones", telephones}, {"veille", c.veille}};
}

json dossier_json(const Dossier& d, std::optional<std::uint64_t> nombre)
{
    return {{"droit", texte_droit(d.droit)},
            {"j", "r:" + d.id},
            {"nom", d.nom},
            {"nombre", nombre ? json(*nombre) : json(nullptr)},
            {"recus", d.recus},
            {"reseau", dossiers_gardes::est_sur_volume(d.chemin)}};
}

} // namespace zizuze::mon_pc
