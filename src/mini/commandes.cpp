#include "mini/commandes.hpp"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "cadre/pont.hpp"
#include "coquille/texte.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "mini/etat.hpp"
#include "mini/fenetres.hpp"

namespace zizuze::mini {

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

template <class Corps>
void commande_mini(cadre::Appel& appel, Corps corps)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat { return corps(x); });
}

} // namespace

void mini_retenir_liste(cadre::Appel& appel)
{
    commande_mini(appel, [](cadre::Extraction& x) -> Resultat {
        auto id = x.argument<std::string>("id");
        if (!id)
            return std::unexpected(id.error());
        if (auto s = mini_sorte_appelante(x.requete().fenetre); !s)
            return std::unexpected(s.error());
        if (!coquille::identifiant_hex_valide(*id))
            return std::unexpected("identifiant refusé");
        if (auto e = x.appli().etat<EtatMini>()) {
            auto g = e->fenetres.verrouiller();
            g->liste = *id;
            mini_sauver(*g);
        }
        return cadre::ReponseIpc::json(nullptr);
    });
}

void mini_ouvrir_principale(cadre::Appel& appel)
{
    commande_mini(appel, [](cadre::Extraction& x) -> Resultat {
        auto chemin = x.argument<std::string>("chemin");
        if (!chemin)
            return std::unexpected(chemin.error());
        if (auto s = mini_sorte_appelante(x.requete().fenetre); !s)
            return std::unexpected(s.error());
        if (!mini_chemin_en_url(*chemin))
            return std::unexpected("chemin refusé");
        if (auto f = x.appli().fenetre(fenetre_principale::LABEL_PRINCIPALE)) {
            std::string j = cadre::json_pour_script(*chemin);
            (void)f->evaluer("if (typeof window.__zizuzeAller === 'function') window.__zizuzeAller(" + j +
                             "); else window.location.assign(" + j + ");");
        }
        fenetre_principale::montrer_principale(x.appli());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void mini_fermer(cadre::Appel& appel)
{
    commande_mini(appel, [](cadre::Extraction& x) -> Resultat {
        auto s = mini_sorte_appelante(x.requete().fenetre);
        if (!s)
            return std::unexpected(s.error());
        mini_fermer_fenetre(x.appli(), *s);
        return cadre::ReponseIpc::json(nullptr);
    });
}

void mini_premier_plan(cadre::Appel& appel)
{
    commande_mini(appel, [](cadre::Extraction& x) -> Resultat {
        auto actif = x.argument<bool>("actif");
        if (!actif)
            return std::unexpected(actif.error());
        if (auto s = mini_sorte_appelante(x.requete().fenetre); !s)
            return std::unexpected(s.error());
        mini_regler_premier_plan(x.appli(), *actif);
        return cadre::ReponseIpc::json(*actif);
    });
}

void mini_etat(cadre::Appel& appel)
{
    commande_mini(appel, [](cadre::Extraction& x) -> Resultat {
        if (auto s = mini_sorte_appelante(x.requete().fenetre); !s)
            return std::unexpected(s.error());
        return cadre::ReponseIpc::json({{"premierPlan", mini_copie_etat(x.appli()).premier_plan}});
    });
}

} // namespace zizuze::mini
