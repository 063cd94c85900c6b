#include "documents/fermeture_fenetres.hpp"

#include <map>

#include <fmt/format.h>

#include "cadre/aiguillage.hpp"
#include "cadre/minuterie.hpp"
#include "documents/editeur.hpp"
#include "documents/fermeture.hpp"
#include "documents/sortes/descriptions.hpp"
#include "documents/sortes/fenetres.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::documents {

namespace {

struct DemandeFermeture {
    std::uint32_t generation = 0;
    bool recue = false;
};

// One table for the process; a poisoned lock is used all the same.
plateforme::Verrou<std::map<std::string, DemandeFermeture>>& demandes_fermeture()
{
    static plateforme::Verrou<std::map<std::string, DemandeFermeture>> t;
    return t;
}

// The close script of these kinds first tells the application that the page got it; a page
// without a working bridge (an error page of an unreachable site) never does.
bool fermeture_surveillee(const DescriptionSorte& sorte)
{
    return sorte.avec_fichiers() && !sorte.fonction_fermeture.empty();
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

// Asks the page, and destroys the window when it cannot be asked or does not acknowledge in
// time; an office window also on the third request. A page that acknowledged is alive and
// may be asking about unsaved work: further requests only ask it again. A text page's draft
// stays on disk.
void fermeture_surveillant_la_page(const cadre::Application& appli, const std::string& label,
                                   const DescriptionSorte& sorte)
{
    std::uint32_t generation = 0;
    {
        auto g = demandes_fermeture().verrouiller();
        auto& d = (*g)[label];
        d.generation += 1;
        d.recue = false;
        generation = d.generation;
    }
    auto f = appli.fenetre(label);
    if (!f)
        return;
    if ((sorte.detruite_a_la_troisieme_demande && generation > 2) || !f->evaluer(script_fermeture_page(sorte))) {
        detruire_plus_tard(appli, label, sorte.diaporamas);
        return;
    }
    if (auto r = surveiller_fermeture(appli, label, generation, DELAI_FERMETURE_PAGE); !r)
        fmt::print(stderr, "{} : surveillance de la fermeture impossible : {}\n", sorte.identifiant(), r.error());
}

void fermeture_demandee(const cadre::Application& appli, const std::string& label, const DescriptionSorte& sorte)
{
    if (fermeture_surveillee(sorte)) {
        fermeture_surveillant_la_page(appli, label, sorte);
        return;
    }
    // A page that confirms its own close is asked only when it holds unsaved work.
    auto f = appli.fenetre(label);
    if (!travail_en_cours_contient(appli, label) || !f || !f->evaluer(script_fermeture_page(sorte)))
        detruire_plus_tard(appli, label, false);
}

void fenetre_detruite(const cadre::Application& appli, const std::string& label, const DescriptionSorte& sorte)
{
    std::string id = label.substr(sorte.prefixe().size());
    if (fermeture_surveillee(sorte)) {
        auto g = demandes_fermeture().verrouiller();
        g->erase(label);
    }
    // The player's walks, montages and conversions of a video window stop with the video module.
    if (sorte.avec_fichiers()) {
        delier_fichier(appli, sorte, id);
        if (sorte.fenetre_detruite)
            sorte.fenetre_detruite(appli, label, id);
    }
}

// The acknowledgement, then the page's own close function, else the kind's close command.
std::string script_fermeture_accusee(std::string_view fonction, std::string_view commande)
{
    return fmt::format("(function(){{var z=window.__ZIZUZE__;if(z){{z.invoke('office_fermeture_recue',{{}}).catch("
                       "function(){{}});}}if(typeof window.{0}==='function'){{window.{0}();}}else if(z){{"
                       "z.invoke('{1}',{{}}).catch(function(){{}});}}}})();",
                       fonction, commande);
}

} // namespace

std::string script_fermeture_page(const DescriptionSorte& sorte)
{
    if (!sorte.avec_fichiers())
        return {};
    if (sorte.fonction_fermeture.empty())
        return script_demande_fermeture(false);
    return script_fermeture_accusee(sorte.fonction_fermeture, sorte.commande_fermer);
}

void installer_fermeture_document(const cadre::Fenetre& fenetre, const DescriptionSorte& sorte)
{
    if (!sorte.avec_fichiers())
        return;
    auto appli = fenetre.appli();
    fenetre.sur_evenement([appli, label = fenetre.label(), sorte = &sorte](cadre::EvenementFenetre& e) {
        using S = cadre::EvenementFenetre::Sorte;
        if (e.sorte == S::fermeture_demandee) {
            e.empecher();
            fermeture_demandee(appli, label, *sorte);
        } else if (e.sorte == S::detruite) {
            fenetre_detruite(appli, label, *sorte);
        }
    });
}

std::expected<void, std::string> surveiller_fermeture(const cadre::Application& appli, const std::string& label,
                                                     std::uint32_t generation, std::chrono::milliseconds delai)
{
    return cadre::sur_fil_principal_apres(appli, delai, [appli, label, generation] {
        {
            auto g = demandes_fermeture().verrouiller();
            auto it = g->find(label);
            if (it == g->end() || it->second.generation != generation || it->second.recue)
                return;
        }
        if (!appli.fenetre(label))
            return;
        const auto* sorte = sorte_de_document(label);
        fmt::print(stderr, "{} : la page {} ne répond pas à la fermeture, fenêtre détruite\n", nom_de_sorte(sorte),
                   label);
        std::fflush(stderr);
        if (sorte && sorte->diaporamas)
            detruire_diaporamas(appli, label);
        if (auto f = appli.fenetre(label))
            (void)f->detruire();
    });
}

namespace {

void noter_accuse(cadre::Appel& appel, bool (*admise)(std::string_view label))
{
    cadre::repondre_avec(appel, [admise](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        if (!admise(fenetre->label()))
            return std::unexpected("réservé aux fenêtres de l'éditeur");
        auto g = demandes_fermeture().verrouiller();
        if (auto it = g->find(fenetre->label()); it != g->end())
            it->second.recue = true;
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace

void office_fermeture_recue(cadre::Appel& appel)
{
    noter_accuse(appel, [](std::string_view label) {
        const auto* sorte = sorte_de_document(label);
        return sorte && fermeture_surveillee(*sorte) && label.size() > sorte->prefixe().size();
    });
}

} // namespace zizuze::documents
