#include "image/fenetres_image.hpp"

#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "coquille/systeme.hpp"
#include "documents/sortes/fenetres.hpp"
#include "image/fichiers_image.hpp"
#include "image/description_image.hpp"

namespace zizuze::image {

namespace fs = std::filesystem;

std::expected<std::string, std::string> image_ouvrir_pour_fichier(const cadre::Application& appli,
                                                                  const fs::path& chemin, std::string_view suffixe)
{
    // Without the site, the offline editor's picture view reads the window's file itself.
    return documents::ouvrir_fichier_de_sorte(appli, description_image(), chemin, suffixe,
                                              {documents::lisible<image_lire_fichier>, {}});
}

void installer_fenetres_image()
{
    documents::installer_sorte(description_image(), image_ouvrir_pour_fichier);
}

void image_ouvrir_fenetre(cadre::Appel& appel)
{
    documents::ouvrir_fenetre_du_site(
        appel, description_image(),
        [](std::string_view label) { return label == "main" || est_fenetre_image(label); },
        "réservé à la fenêtre principale et aux éditeurs d'images");
}

void image_fermer(cadre::Appel& appel)
{
    documents::fermer_fenetre_appelante(appel, description_image());
}

void image_reglage_par_defaut(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        // No system-wide default picture viewer setting is made from here.
        if (fenetre->label() != "main")
            return std::unexpected("réservé à la fenêtre principale");
        return std::unexpected("non disponible sur ce système");
    });
}

} // namespace zizuze::image
