#include "musique/commandes/gain.hpp"

#include <cmath>

#include "cadre/aiguillage.hpp"
#include "musique/commandes/gardes.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/index_fichier.hpp"

namespace zizuze::musique {

std::optional<float> gain_retenu(std::string_view id, double gain)
{
    auto g = static_cast<float>(gain);
    if (!id_morceau_valide(id) || !std::isfinite(g) || std::fabs(g) > 30.0f)
        return std::nullopt;
    return std::round(g * 100.0f) / 100.0f;
}

void musique_retenir_gain(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        auto id = x.argument<std::string>("id");
        if (!id)
            return std::unexpected(id.error());
        auto gain = x.argument<double>("gain");
        if (!gain)
            return std::unexpected(gain.error());
        auto etat = x.etat<Musique>();
        if (!etat)
            return std::unexpected(etat.error());
        auto retenu = gain_retenu(*id, *gain);
        if (!retenu)
            return std::unexpected(std::string("gain refusé"));
        auto trouve = avec_index(**etat, [&](IndexMusique& index) {
            auto* m = index_morceau_par_id(index, *id);
            if (m)
                m->gainMesure = *retenu;
            return m != nullptr;
        });
        if (!trouve)
            return std::unexpected(trouve.error());
        if (!*trouve)
            return cadre::ReponseIpc::json(nullptr);
        auto e = *etat;
        auto sauve = appel.appli.runtime().bloquant([e] { return enregistrer_index_musique(*e); }).get();
        if (!sauve)
            return std::unexpected(sauve.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void musique_sortie_audio(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction&) -> std::expected<cadre::ReponseIpc, std::string> {
        if (auto g = exiger_fenetre_musique(appel.requete.fenetre); !g)
            return std::unexpected(g.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::musique
