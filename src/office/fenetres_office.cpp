#include "office/fenetres_office.hpp"

#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "coquille/systeme.hpp"
#include "documents/editeur.hpp"
#include "documents/sortes/fenetres.hpp"
#include "hors_ligne/ouverture.hpp"
#include "office/fichiers_office.hpp"
#include "office/description_office.hpp"

namespace zizuze::office {

namespace fs = std::filesystem;

std::expected<std::string, std::string> office_ouvrir_pour_fichier(const cadre::Application& appli,
                                                                   const fs::path& chemin, std::string_view extra)
{
    return documents::ouvrir_fichier_de_sorte(appli, description_office(), chemin, extra,
                                              {documents::lisible<office_lire_contenu>, {}});
}

std::expected<void, std::string> office_ouvrir_chemin(const cadre::Application& appli, const fs::path& chemin)
{
    auto r = office_ouvrir_pour_fichier(appli, chemin, "");
    if (!r)
        return std::unexpected(r.error());
    return {};
}

void installer_fenetres_office()
{
    documents::installer_sorte(description_office(), office_ouvrir_pour_fichier);
    hors_ligne::installer_lecteur_office(office_ouvrir_chemin);
}

void office_ouvrir_fenetre(cadre::Appel& appel)
{
    documents::ouvrir_fenetre_du_site(appel, description_office(),
                                      [](std::string_view label) { return label == "main"; },
                                      "réservé à la fenêtre principale");
}

void office_fermer(cadre::Appel& appel)
{
    documents::fermer_fenetre_appelante(appel, description_office());
}

void office_fermer_diaporamas(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        const std::string& label = x.requete().fenetre;
        if (!est_fenetre_office(label))
            return std::unexpected(REFUS_PAS_OFFICE);
        documents::detruire_diaporamas(x.appli(), label);
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::office
