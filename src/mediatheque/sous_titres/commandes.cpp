#include "mediatheque/sous_titres/commandes.hpp"

#include "cadre/aiguillage.hpp"
#include "cadre/application.hpp"
#include "mediatheque/routes_lan/contexte_ecrans.hpp"
#include "mediatheque/sous_titres/recaler.hpp"

#include <nlohmann/json.hpp>

namespace zizuze::mediatheque::sous_titres {

void mediatheque_tache_finir(cadre::Appel& appel)
{
    commande_mediatheque(appel, [](cadre::Extraction& x, std::shared_ptr<mediatheque::ContexteMediatheque> c)
                                            -> std::expected<cadre::ReponseIpc, std::string> {
        auto id = x.argument<std::string>("id");
        if (!id)
            return std::unexpected(id.error());
        // Reads, converts and writes files: off the command thread.
        auto r = cadre::attendre_bloquant(x.appli(), [c, id = std::move(*id)]() {
            return sous_titres_recaler(*c, id);
        });
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(std::move(*r));
    });
}

} // namespace zizuze::mediatheque::sous_titres
