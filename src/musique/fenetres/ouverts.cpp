#include "musique/fenetres/ouverts.hpp"

#include <fmt/format.h>

#include "musique/fenetres/fenetres.hpp"
#include "musique/fichiers/lecture_fichier.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/magasin/magasin.hpp"
#include "ouvreurs/ouvreurs.hpp"

namespace zizuze::musique {

std::uint32_t musique_ouvrir_fichiers(const cadre::Application& appli, const std::vector<std::string>& arguments,
                                      std::string_view dossier)
{
    auto chemins = ouvreurs::chemins_des_arguments(arguments, dossier);
    if (chemins.empty())
        return 0;
    auto etat = appli.etat<Musique>();
    auto pochettes = dossier_pochettes();
    if (!etat || !pochettes)
        return 0;
    CachePochettes cache;
    std::vector<std::string> ids;
    for (const auto& c : chemins) {
        auto m = musique_lire_fichier(c, *pochettes, cache);
        if (!m) {
            fmt::print(stderr, "musique ignorée ({}) : {}\n", c, m.error());
            continue;
        }
        ids.push_back(m->id);
        auto r = avec_index(*etat, [&](IndexMusique& index) { index_ajouter_ouvert(index, std::move(*m)); });
        if (!r)
            fmt::print(stderr, "musique : {}\n", r.error());
    }
    if (ids.empty())
        return 0;
    if (auto s = enregistrer_index_musique(*etat); !s)
        fmt::print(stderr, "musique : index non enregistré : {}\n", s.error());
    {
        auto g = etat->a_jouer.verrouiller();
        if (!g.empoisonne())
            g->insert(g->end(), ids.begin(), ids.end());
    }
    if (auto f = appli.fenetre(LABEL_MUSIQUE)) {
        (void)f->restaurer();
        (void)f->focus();
        (void)f->evaluer("window.__qmNouveaux&&window.__qmNouveaux()");
    } else if (auto r = ouvrir_fenetre_musique(appli, "/musique"); !r) {
        fmt::print(stderr, "musique : fenêtre du lecteur impossible : {}\n", r.error());
        return 0;
    }
    return static_cast<std::uint32_t>(ids.size());
}

} // namespace zizuze::musique
