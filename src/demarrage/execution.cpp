#include "demarrage/execution.hpp"

#include "cadre/url.hpp"
#include "coquille/fils/detaches.hpp"
#include "demarrage/non_ouverts.hpp"
#include "demarrage/ouverture.hpp"
#include "documents/etat.hpp"
#include "documents/fermeture.hpp"
#include "documents/reouverture.hpp"
#include "ecrans/ecrans.hpp"
#include "mediatheque/routes_lan/contexte_ecrans.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "hors_ligne/sonde.hpp"
#include "mediatheque/enregistrements/etat.hpp"
#include "lecteur/etat.hpp"
#include "maj/programme.hpp"
#include "plateforme/ascii.hpp"
#include "veille/veille.hpp"

namespace zizuze::demarrage {

namespace {

void documents_ouverts(cadre::Application& appli, const std::vector<std::string>& urls)
{
    ouvreurs::Arguments liste{""};
    for (const auto& u : urls)
        if (auto c = chemin_de_l_adresse(u))
            liste.push_back(*c);
    // PDFs start last, after the report.
    for (ouvreurs::Sorte s : {ouvreurs::office, ouvreurs::image, ouvreurs::video, ouvreurs::musique, ouvreurs::archive, ouvreurs::texte})
        if (!ouvreurs::trouver(s, liste, "/").empty())
            coquille::lancer_fil_ou_arreter([appli, liste, s] { (void)ouvreurs::ouvrir(s, appli, liste, "/"); });
    (void)signaler_fichiers_non_ouverts(appli, fichiers_non_ouverts(liste, "/", 1));
    if (!ouvreurs::trouver(ouvreurs::pdf, liste, "/").empty())
        coquille::lancer_fil_ou_arreter([appli, liste] { (void)ouvreurs::ouvrir(ouvreurs::pdf, appli, liste, "/"); });
}

} // namespace

std::optional<std::string> chemin_de_l_adresse(std::string_view adresse)
{
    auto a = cadre::analyser_url(adresse);
    if (!a || !a->a_autorite || (!a->hote.empty() && a->hote != "localhost") || !a->chemin.starts_with('/'))
        return std::nullopt;
    // File names are bytes: the path keeps its own, so a non-UTF-8 name still opens.
    auto chemin = plateforme::decoder_pourcent_octets(a->chemin);
    if (chemin.find('\0') != std::string::npos)
        return std::nullopt;
    return chemin;
}

void traiter_evenement_execution(cadre::Application& appli, cadre::EvenementExecution& e)
{
    using S = cadre::EvenementExecution::Sorte;
    switch (e.sorte) {
    case S::sortie:
        // The reopening of the last session's documents opens nothing more: what it has not
        // brought back stays listed for the next start.
        documents::arreter_reouverture();
        // The site probes end before the process does: none runs on into its exit. Nor does
        // the reopening, which may have been waiting on one.
        hors_ligne::hors_ligne_finir(appli);
        documents::finir_reouverture();
        // No keep-awake outlives the application, nor a walk or montage of the player.
        veille::veille_tout_rendre();
        if (auto lecteur = appli.etat<lecteur::Lecteur>())
            lecteur::lecteur_quitter(*lecteur);
        // The library's passes stop at their next check instead of running on while the
        // process ends.
        if (auto ecrans = appli.etat<ecrans::Ecrans>())
            if (auto garde = ecrans::verrouiller_ecrans(*ecrans); garde)
                if (auto m = mediatheque::mediatheque_faite(**garde))
                    m->arret->store(true);
        // A running update installation finishes first; a ready one is installed now.
        maj::maj_sortie(appli);
        break;
    case S::quitter_demande: {
        // A quit with a code goes through; the user's quit asks the pages with unsaved
        // work and, with documents open, the quit choice.
        if (e.code || !appli.etat<documents::DocumentsAPart>())
            break;
        e.empecher();
        documents::quitter_depuis_menu(appli);
        break;
    }
    case S::documents_ouverts:
        documents_ouverts(appli, e.urls);
        break;
    case S::reouverture:
        fenetre_principale::montrer_principale(appli);
        break;
    case S::pret:
        break;
    }
}

} // namespace zizuze::demarrage
