#include "demarrage/branchements.hpp"

#include <optional>
#include <string>
#include <utility>

#include "archives/mod/arguments.hpp"
#include "demarrage/barre_etat.hpp"
#include "demarrage/principale.hpp"
#include "documents/etat.hpp"
#include "documents/messagerie.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "ouvreurs/ouvreurs.hpp"

namespace zizuze::demarrage {

void brancher_modules()
{
    // Archive requests are told by their flags as well as by their names.
    ouvreurs::installer_trouveur(ouvreurs::archive, archives::archives_chemins_reconnus);
    fenetre_principale::installer_crochets({
        .creer = creer_fenetre_principale,
        .creer_icone = menu_barre_etat,
        // Closed by a quit choice while documents stayed open: the icon and the window come back.
        .rouvrir =
            [](const cadre::Application& appli, std::optional<std::string> cible) {
                auto d = appli.etat<documents::DocumentsAPart>();
                if (!d || !d->messagerie_fermee.load())
                    return false;
                documents::rouvrir_principale(appli, std::move(cible));
                return true;
            },
    });
}

} // namespace zizuze::demarrage
