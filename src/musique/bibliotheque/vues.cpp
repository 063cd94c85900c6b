#include "musique/bibliotheque/vues.hpp"

#include <algorithm>

#include "coquille/systeme.hpp"
#include "musique/bibliotheque/chemins.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/magasin/index_json.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json vue_progres(const ProgresIndexation& p)
{
    if (!p)
        return nullptr;
    return json{{"faits", p->first}, {"total", p->second}};
}

std::string relatif(const fs::path& dossier, const fs::path& racine)
{
    std::string r;
    auto d = dossier.begin();
    for (const auto& c : racine) {
        if (c.empty())
            continue;
        while (d != dossier.end() && d->empty())
            ++d;
        if (d != dossier.end())
            ++d;
    }
    for (; d != dossier.end(); ++d) {
        if (d->empty())
            continue;
        if (!r.empty())
            r += '/';
        r += coquille::chemin_lisible(*d);
    }
    return r;
}

} // namespace

std::expected<ProgresIndexation, std::string> copie_indexation(Musique& etat)
{
    auto g = etat.indexation.verrouiller();
    if (g.empoisonne())
        return std::unexpected(std::string(VERROU_EMPOISONNE));
    return *g;
}

json vue_morceau(const MorceauMusique& m, std::span<const fs::path> dossiers, bool dans_titres)
{
    json v = morceau_vers_json(m);
    v.erase("chemin");
    v["nomFichier"] = m.chemin.has_filename() ? coquille::chemin_lisible(m.chemin.filename()) : std::string();
    if (dans_titres) {
        for (std::size_t i = 0; i < dossiers.size(); ++i) {
            if (dans_dossier(m.chemin, dossiers[i])) {
                v["racine"] = i;
                v["dossier"] = relatif(m.chemin.parent_path(), dossiers[i]);
                break;
            }
        }
    }
    return v;
}

std::expected<json, std::string> vue_bibliotheque_musique(Musique& etat)
{
    auto progres = copie_indexation(etat);
    if (!progres)
        return std::unexpected(progres.error());
    return avec_index(etat, [&](IndexMusique& index) {
        json dossiers = json::array();
        for (const auto& d : index.dossiers) {
            std::size_t n = 0;
            for (const auto& m : index.titres)
                n += dans_dossier(m.chemin, d);
            std::string nom = d.has_filename() ? coquille::chemin_lisible(d.filename())
                                               : coquille::chemin_lisible(d.parent_path().filename());
            if (nom.empty())
                nom = coquille::chemin_lisible(d);
            dossiers.push_back(json{{"nom", nom}, {"titres", n}});
        }
        json titres = json::array(), ouverts = json::array();
        for (const auto& m : index.titres)
            titres.push_back(vue_morceau(m, index.dossiers, true));
        for (const auto& m : index.ouverts)
            ouverts.push_back(vue_morceau(m, index.dossiers, false));
        return json{{"dossiers", std::move(dossiers)},
                    {"indexation", vue_progres(*progres)},
                    {"ouverts", std::move(ouverts)},
                    {"titres", std::move(titres)}};
    });
}

std::expected<json, std::string> vue_reglages_musique(Musique& etat)
{
    auto progres = copie_indexation(etat);
    if (!progres)
        return std::unexpected(progres.error());
    return avec_index(etat, [&](IndexMusique& index) {
        json dossiers = json::array();
        for (std::size_t i = 0; i < index.dossiers.size(); ++i) {
            std::size_t n = 0;
            for (const auto& m : index.titres)
                n += dans_dossier(m.chemin, index.dossiers[i]);
            dossiers.push_back(
                json{{"chemin", coquille::chemin_lisible(index.dossiers[i])}, {"rang", i}, {"titres", n}});
        }
        std::uint64_t titres = 0, octets = 0;
        for (const auto& m : index.titres) {
            if (dans_un_dossier(m.chemin, index.dossiers)) {
                ++titres;
                octets += m.taille;
            }
        }
        return json{{"dossiers", std::move(dossiers)},
                    {"indexation", vue_progres(*progres)},
                    {"octets", octets},
                    {"titres", titres}};
    });
}

} // namespace zizuze::musique
