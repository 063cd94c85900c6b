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
        ZZ_MFPC_ARG(id, std::string, "id");
        ZZ_MFPC_ARG(rel, std::string, "rel");
        ZZ_MFPC_ARG(cloud, std::string, "cloud");
        ZZ_MFPC_ARG(masque, bool, "masque");
        ZZ_MFPC_ETAT(e);
        auto f = ouvrir_fichier_dossier(**e, *id, *rel);
        if (!f)
            return std::unexpected(std::move(f.error()));
        auto fait = avec_donnees_dossiers_pc(**e, [&](DonneesDossiersPc& d) -> std::expected<bool, std::string> {
            const std::string cle = cle_copie(*id, *rel);
            // The version the page read, once; else the file as it is now.
            LectureNotee version{f->taille, f->modifie};
            if (auto it = d.lectures.find(cle); it != d.lectures.end()) {
                version = it->second;
                d.lectures.erase(it);
            }
            d.reglages.copies.insert_or_assign(cle, Copie{*cloud, version.taille, version.modifie,
                                                          coquille::maintenant_ms(), *masque});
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
        ZZ_MFPC_ARG(id, std::string, "id");
        ZZ_MFPC_ARG(rel, std::string, "rel");
        ZZ_MFPC_ETAT(e);
        auto fait = avec_donnees_dossiers_pc(**e, [&](DonneesDossiersPc& d) -> std::expected<bool, std::string> {
            d.reglages.copies.erase(cle_copie(*id, *rel));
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
