#include "video/fenetres_video.hpp"

#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "coquille/systeme.hpp"
#include "documents/sortes/fenetres.hpp"
#include "video/fichiers_video.hpp"
#include "video/description_video.hpp"

namespace zizuze::video {

namespace fs = std::filesystem;

std::expected<std::string, std::string> video_ouvrir_pour_fichier(const cadre::Application& appli,
                                                                  const fs::path& chemin, std::string_view suffixe)
{
    // Without the site, the offline editor's video view reads the window's file itself.
    return documents::ouvrir_fichier_de_sorte(appli, description_video(), chemin, suffixe,
                                              {documents::lisible<video_verifier_fichier>, {}});
}

void installer_fenetres_video()
{
    documents::installer_sorte(description_video(), video_ouvrir_pour_fichier);
}

void video_ouvrir_vide(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        if (fenetre->label() != "main")
            return std::unexpected("réservé à la fenêtre principale");
        documents::ouvrir_fenetre_plus_tard(x.appli(), description_video(),
                                            coquille::jeton_hasard().substr(0, 24), "Montage vidéo", "vue=editer");
        return cadre::ReponseIpc::json(nullptr);
    });
}

void video_fermer(cadre::Appel& appel)
{
    documents::fermer_fenetre_appelante(appel, description_video());
}

} // namespace zizuze::video
