// The copies of PC files that the page put in the user's cloud: noted with the version the
// page read, forgotten on request.
#include "coquille/systeme.hpp"
#include "dossiers_pc/chargement.hpp"
#include "dossiers_pc/commandes.hpp"
#include "dossiers_pc/commandes_communes.hpp"
#include "dossiers_pc/lecture.hpp"
#include "dossiers_pc/vue.hpp"

namespace zizuze::dossiers_pc {

namespace {

using detail::Reponse;

} // namespace

void mfpc_noter_copie(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto p = cadre::lire_parametres(x, detail::ID_DOSSIER, detail::CHEMIN_RELATIF, cadre::requis<std::string>("cloud"),
                                        cadre::requis<bool>("masque"), detail::ETAT_DOSSIERS_PC);
        if (!p)
            return std::unexpected(std::move(p.error()));
        auto& [id, rel, cloud, masque, e] = *p;
        auto f = ouvrir_fichier_dossier(*e, id, rel);
        if (!f)
            return std::unexpected(std::move(f.error()));
        auto fait = avec_donnees_dossiers_pc(*e, [&](DonneesDossiersPc& d) -> std::expected<bool, std::string> {
            const std::string cle = cle_copie(id, rel);
            // The version the page read, once; else the file as it is now.
            LectureNotee version{f->taille, f->modifie};
            if (auto it = d.lectures.find(cle); it != d.lectures.end()) {
                version = it->second;
                d.lectures.erase(it);
            }
            d.reglages.copies.insert_or_assign(cle, Copie{cloud, version.taille, version.modifie,
                                                          coquille::maintenant_ms(), masque});
            if (auto r = ecrire_reglages_dossiers_pc(d); !r)
                return std::unexpected(std::move(r.error()));
            return true;
        });
        if (!fait)
            return std::unexpected(std::move(fait.error()));
        return cadre::ReponseIpc::json(nullptr);
    });
}

void mfpc_oublier_copie(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto p = cadre::lire_parametres(x, detail::ID_DOSSIER, detail::CHEMIN_RELATIF, detail::ETAT_DOSSIERS_PC);
        if (!p)
            return std::unexpected(std::move(p.error()));
        auto& [id, rel, e] = *p;
        auto fait = avec_donnees_dossiers_pc(*e, [&](DonneesDossiersPc& d) -> std::expected<bool, std::string> {
            d.reglages.copies.erase(cle_copie(id, rel));
            if (auto r = ecrire_reglages_dossiers_pc(d); !r)
                return std::unexpected(std::move(r.error()));
            return true;
        });
        if (!fait)
            return std::unexpected(std::move(fait.error()));
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::dossiers_pc
