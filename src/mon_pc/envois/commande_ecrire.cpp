// monpc_ecrire: one chunk of an upload, its place given by the request's headers and its
// bytes by the body.
#include "coquille/ipc.hpp"
#include "mon_pc/commandes.hpp"
#include "mon_pc/commandes_communes.hpp"
#include "mon_pc/envois/entetes.hpp"
#include "mon_pc/envois/envois.hpp"

namespace zizuze::mon_pc {

void monpc_ecrire(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> detail::Reponse {
        auto m = detail::etat_appel(x);
        if (!m)
            return std::unexpected(std::move(m.error()));
        const auto& entetes = x.requete().entetes;
        auto session = coquille::entete_texte(entetes, "x-zizuze-session");
        if (!session)
            return std::unexpected("session");
        auto up = coquille::entete_texte(entetes, "x-zizuze-up");
        if (!up)
            return std::unexpected("up");
        auto texte_debut = coquille::entete_texte(entetes, "x-zizuze-debut");
        const auto debut = texte_debut ? lire_debut(*texte_debut) : std::nullopt;
        if (!debut)
            return std::unexpected("debut");
        auto octets = coquille::lire_octets_ipc(x.requete().corps);
        if (!octets)
            return std::unexpected(std::move(octets.error()));
        if (octets->size() > MORCEAU_MAX)
            return std::unexpected("taille");
        auto fin = ecrire_morceau(**m, *session, *up, *debut, *octets);
        if (!fin)
            return std::unexpected(code_pour_page(fin.error()));
        return cadre::ReponseIpc::json(*fin);
    });
}

} // namespace zizuze::mon_pc
