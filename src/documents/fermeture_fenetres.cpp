#include "documents/fermeture_fenetres.hpp"

#include <map>
#include <thread>

#include <fmt/format.h>

#include "cadre/aiguillage.hpp"
#include "documents/editeur.hpp"
#include "documents/fermeture.hpp"
#include "fichiers/etat.hpp"
#include "fichiers/jetons.hpp"
#include "image/etat.hpp"
#include "office/etat.hpp"
#include "pdf/etat.hpp"
#include "plateforme/fil.hpp"
#include "plateforme/verrou.hpp"
#include "texte/etat.hpp"
#include "video/etat.hpp"

namespace zizuze::documents {

namespace {

struct DemandeOffice {
    std::uint32_t generation = 0;
    bool recue = false;
};

// One table for the process; a poisoned lock is used all the same.
plateforme::Verrou<std::map<std::string, DemandeOffice>>& fermetures_office()
{
    static plateforme::Verrou<std::map<std::string, DemandeOffice>> t;
    return t;
}

template <class Etat>
void oublier(const cadre::Application& appli, const std::string& id)
{
    if (auto e = appli.etat<Etat>()) {
        auto g = e->fenetres.verrouiller();
        if (!g.empoisonne())
            g->erase(id);
    }
}

void detruire_plus_tard(const cadre::Application& appli, const std::string& label, bool diaporamas)
{
    // Not from within the close handler: the toolkit is still delivering the request.
    appli.sur_fil_principal([appli, label, diaporamas] {
        if (diaporamas)
            detruire_diaporamas(appli, label);
        if (auto f = appli.fenetre(label))
            (void)f->detruire();
    });
}

void fermeture_office(const cadre::Application& appli, const std::string& label)
{
    std::uint32_t generation = 0;
    {
        auto g = fermetures_office().verrouiller();
        auto& d = (*g)[label];
        d.generation += 1;
        d.recue = false;
        generation = d.generation;
    }
    auto f = appli.fenetre(label);
    if (!f)
        return;
    if (generation > 2 || !f->evaluer(script_fermeture_page(SorteDocument::office))) {
        detruire_plus_tard(appli, label, true);
        return;
    }
    auto fil = plateforme::Fil::lancer("office-fermeture", [appli, label, generation] {
        office_surveiller_fermeture(appli, label, generation, DELAI_FERMETURE_OFFICE);
    });
    if (fil)
        fil->detacher();
    else
        fmt::print(stderr, "office : surveillance de la fermeture impossible : {}\n", fil.error());
}

void fermeture_demandee(const cadre::Application& appli, const std::string& label, SorteDocument sorte)
{
    switch (sorte) {
    case SorteDocument::pdf:
        if (!travail_en_cours_contient(appli, label)) {
            detruire_plus_tard(appli, label, false);
            return;
        }
        break;
    case SorteDocument::office: fermeture_office(appli, label); return;
    default: break;
    }
    auto f = appli.fenetre(label);
    if (!f || !f->evaluer(script_fermeture_page(sorte)))
        detruire_plus_tard(appli, label, false);
}

void fenetre_detruite(const cadre::Application& appli, const std::string& label, SorteDocument sorte)
{
    std::string id = label.substr(prefixe_de_sorte(sorte).size());
    switch (sorte) {
    case SorteDocument::pdf:
        oublier<pdf::FichiersPdf>(appli, id);
        fichiers::fichiers_oublier_jetons(appli, label);
        travail_en_cours_regler(appli, label, false);
        break;
    case SorteDocument::image: oublier<image::FichiersImage>(appli, id); break;
    case SorteDocument::texte:
        oublier<texte::FichiersTexte>(appli, id);
        oublier<texte::NouveauxTexte>(appli, id);
        if (auto c = appli.etat<texte::ChoixSous>()) {
            auto g = c->choix.verrouiller();
            if (!g.empoisonne())
                g->erase(label);
        }
        break;
    case SorteDocument::video:
        // The player's walks, montages and conversions stop with the video module.
        oublier<video::FichiersVideo>(appli, id);
        break;
    case SorteDocument::office: {
        {
            auto g = fermetures_office().verrouiller();
            g->erase(label);
        }
        oublier<office::FichiersPc>(appli, id);
        break;
    }
    default: break;
    }
}

} // namespace

std::string script_fermeture_page(SorteDocument sorte)
{
    switch (sorte) {
    case SorteDocument::pdf: return script_demande_fermeture(false);
    case SorteDocument::image:
        return "(function(){if(typeof window.__ieFermer==='function'){window.__ieFermer();}else{"
               "window.__ZIZUZE__.invoke('image_fermer',{}).catch(function(){});}})();";
    case SorteDocument::texte:
        return "(function(){if(typeof window.__txFermer==='function'){window.__txFermer();}else{"
               "window.__ZIZUZE__.invoke('texte_fermer',{}).catch(function(){});}})();";
    case SorteDocument::video:
        return "(function(){if(typeof window.__evFermer==='function'){window.__evFermer();}else{"
               "window.__ZIZUZE__.invoke('video_fermer',{}).catch(function(){});}})();";
    case SorteDocument::office:
        return "(function(){var z=window.__ZIZUZE__;if(z){z.invoke('office_fermeture_recue',{}).catch("
               "function(){});}if(typeof window.__oeFermer==='function'){window.__oeFermer();}else if(z){"
               "z.invoke('office_fermer',{}).catch(function(){});}})();";
    default: return {};
    }
}

void installer_fermeture_document(const cadre::Fenetre& fenetre, SorteDocument sorte)
{
    switch (sorte) {
    case SorteDocument::pdf:
    case SorteDocument::image:
    case SorteDocument::texte:
    case SorteDocument::video:
    case SorteDocument::office: break;
    default: return;
    }
    fenetre.sur_evenement([appli = fenetre.appli(), label = fenetre.label(), sorte](cadre::EvenementFenetre& e) {
        using S = cadre::EvenementFenetre::Sorte;
        if (e.sorte == S::fermeture_demandee) {
            e.empecher();
            fermeture_demandee(appli, label, sorte);
        } else if (e.sorte == S::detruite) {
            fenetre_detruite(appli, label, sorte);
        }
    });
}

void office_surveiller_fermeture(const cadre::Application& appli, const std::string& label,
                                 std::uint32_t generation, std::chrono::milliseconds delai)
{
    std::this_thread::sleep_for(delai);
    {
        auto g = fermetures_office().verrouiller();
        auto it = g->find(label);
        if (it == g->end() || it->second.generation != generation || it->second.recue)
            return;
    }
    if (!appli.fenetre(label))
        return;
    fmt::print(stderr, "office : la page {} ne répond pas à la fermeture, fenêtre détruite\n", label);
    std::fflush(stderr);
    detruire_diaporamas(appli, label);
    if (auto f = appli.fenetre(label))
        (void)f->detruire();
}

void office_fermeture_recue(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        if (!fenetre->label().starts_with("office-"))
            return std::unexpected("réservé aux fenêtres de l'éditeur");
        auto g = fermetures_office().verrouiller();
        if (auto it = g->find(fenetre->label()); it != g->end())
            it->second.recue = true;
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::documents
