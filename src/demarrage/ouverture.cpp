#include "demarrage/ouverture.hpp"

#include <memory>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "archives/mod/demarrage.hpp"
#include "archives/mod/ouverture.hpp"
#include "cadre/url.hpp"
#include "coquille/dernier_dossier.hpp"
#include "coquille/fils/detaches.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "demarrage/non_ouverts.hpp"
#include "demarrage_auto/demarrage_auto.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "raccourcis/raccourcis.hpp"

namespace zizuze::demarrage {

namespace {

void demander_montrer(const cadre::Application& appli)
{
    fenetre_principale::montrer_principale(appli);
}

// A dialog's chosen item as a path: a path as it is, a local file address decoded to the
// path's bytes; none for anything else.
std::optional<std::string> chemin_choisi(const std::string& choisi)
{
    return cadre::chemin_local_choisi(choisi);
}

// Second launches that come before the set-up hook is done (the listener starts first, and
// a login start is slow to set up) wait for its end, when the main window exists.
struct RemisesEnAttente {
    std::mutex m;
    std::weak_ptr<cadre::detail::Noyau> appli;
    bool prete = false;
    struct Remise {
        ouvreurs::Arguments arguments;
        std::string dossier;
        std::chrono::steady_clock::time_point arrivee;
    };
    std::vector<Remise> remises;

    bool pour(const cadre::Application& a) const
    {
        return !appli.expired() && !appli.owner_before(a.noyau()) && !a.noyau().owner_before(appli);
    }
};

RemisesEnAttente& remises_en_attente()
{
    static RemisesEnAttente r;
    return r;
}

// A second launch's hand-over. Its files are looked at (a network mount may hang) on a
// worker thread; the report dialog is handed to the main thread by the dialog service.
void remettre(const cadre::Application& appli, ouvreurs::Arguments arguments, std::string dossier,
              std::chrono::steady_clock::time_point arrivee)
{
    // A site link sends the main window to its page; nothing else is done for it.
    if (auto r = raccourcis::raccourci_des_arguments(arguments)) {
        if (auto f = appli.fenetre(fenetre_principale::LABEL_PRINCIPALE))
            (void)f->evaluer(fenetre_principale::script_aller(r->chemin));
        fenetre_principale::montrer_principale(appli);
        return;
    }
    if (auto g = ouvreurs::groupe_des_arguments(arguments)) {
        coquille::lancer_fil_ou_arreter([appli, g = *g] { (void)ouvrir_par_groupe(appli, g); });
        return;
    }
    coquille::lancer_fil_ou_arreter([appli, arguments = std::move(arguments), dossier = std::move(dossier), arrivee] {
        ouvreurs::noter_arrivee(arrivee);
        std::size_t total = 0;
        for (std::size_t s = 0; s < ouvreurs::NOMBRE_SORTES; ++s)
            total += ouvreurs::trouver(static_cast<ouvreurs::Sorte>(s), arguments, dossier).size();
        std::uint32_t n = 0;
        (void)ouvreurs::prendre_refus();
        if (total)
            for (std::size_t s = 0; s < ouvreurs::NOMBRE_SORTES; ++s)
                n += ouvreurs::ouvrir(static_cast<ouvreurs::Sorte>(s), appli, arguments, dossier);
        bool montre = signaler_fichiers_non_ouverts(appli, fichiers_non_ouverts(arguments, dossier, n, ouvreurs::prendre_refus()));
        if (montre)
            return;
        if (total) {
            if (n == 0)
                fenetre_principale::montrer_principale(appli);
            return;
        }
        if (!demarrage_auto::lance_par_demarrage_auto(arguments))
            fenetre_principale::montrer_principale(appli);
    });
}

} // namespace

std::uint32_t ouvrir_par_groupe(const cadre::Application& appli, ouvreurs::GroupeFichiers groupe)
{
    if (groupe == ouvreurs::GroupeFichiers::prise_en_main || groupe == ouvreurs::GroupeFichiers::jeux) {
        demander_montrer(appli);
        return 1;
    }
    if (groupe == ouvreurs::GroupeFichiers::archives) {
        archives::ouvrir_fenetre_archives(appli, std::nullopt, false, {}, 'f', std::nullopt);
        return 1;
    }
    auto [nom, extensions] = ouvreurs::filtre_groupe(groupe, coquille::langue_interface(coquille::langue_systeme()));
    cadre::DemandeDialogue d;
    d.sorte = cadre::DemandeDialogue::Sorte::ouvrir;
    d.multiple = true;
    d.filtres.push_back({fmt::format("ZIZUZE {}", nom), std::move(extensions)});
    if (auto dossier = coquille::lire_dernier_dossier())
        d.dossier_depart = dossier->string();
    auto r = appli.dialogue_bloquant(std::move(d));
    if (!r || !r->accepte)
        return 0;
    ouvreurs::Arguments liste{"zizuze"};
    for (const auto& c : r->chemins) {
        auto chemin = chemin_choisi(c);
        if (!chemin)
            continue;
        coquille::retenir_dernier_dossier(*chemin);
        // The openers get the path's own bytes: a name need not be UTF-8 on Linux.
        liste.push_back(std::move(*chemin));
    }
    std::uint32_t n = 0;
    for (ouvreurs::Sorte s : {ouvreurs::office, ouvreurs::pdf, ouvreurs::image, ouvreurs::video, ouvreurs::texte, ouvreurs::musique})
        n += ouvreurs::ouvrir(s, appli, liste, "/");
    return n;
}

void seconde_instance(cadre::Application& appli, ouvreurs::Arguments arguments, std::string dossier,
                      std::chrono::steady_clock::time_point lancement)
{
    // When the launch was made, whatever the time it took to load, to hand over and to wait for
    // the set-up or the checks of its files: a compress request is gathered by when the user
    // made it, not by when it was handled.
    const auto arrivee = lancement;
    // A later launch reads the records of extractions cut short too (a worker killed while
    // this instance ran): what they left hidden goes, and the user is told.
    coquille::lancer_fil_ou_arreter([appli] { archives::archives_nettoyer_et_dire(appli); });
    {
        auto& a = remises_en_attente();
        std::lock_guard g(a.m);
        if (!a.pour(appli)) {
            a.appli = appli.noyau();
            a.prete = false;
            a.remises.clear();
        }
        if (!a.prete) {
            a.remises.push_back({std::move(arguments), std::move(dossier), arrivee});
            return;
        }
    }
    remettre(appli, std::move(arguments), std::move(dossier), arrivee);
}

void preparation_terminee(const cadre::Application& appli)
{
    std::vector<RemisesEnAttente::Remise> remises;
    {
        auto& a = remises_en_attente();
        std::lock_guard g(a.m);
        if (a.pour(appli))
            remises.swap(a.remises);
        else
            a.appli = appli.noyau();
        a.remises.clear();
        a.prete = true;
    }
    for (auto& r : remises)
        remettre(appli, std::move(r.arguments), std::move(r.dossier), r.arrivee);
}

} // namespace zizuze::demarrage
