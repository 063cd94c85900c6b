#include "archives/mod/ouverture.hpp"

#include <cstdio>
#include <thread>

#include "archives/antivirus.hpp"
#include "archives/mod/fenetres.hpp"
#include "archives/mod/taches.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "documents/editeur.hpp"
#include "hors_ligne/etat.hpp"
#include "hors_ligne/sonde.hpp"

namespace zizuze::archives {

namespace fs = std::filesystem;

namespace {

// The local page of an archive window opened without the site: a notice and a Close button,
// under the window's name.
std::string page_hors_ligne(const std::string& titre)
{
    return "?sorte=archives&nom=" + coquille::encoder_url(titre);
}

// Close requests go to the page, which decides (a task may be running); the window's end
// forgets its entry. The local notice runs no task: its window closes at once.
void crochet_fermeture_archives(const cadre::Fenetre& fenetre, const cadre::Application& appli,
                                const std::string& cle, bool hors_ligne)
{
    fenetre.sur_evenement([fenetre, appli, cle, hors_ligne](cadre::EvenementFenetre& e) {
        if (e.sorte == cadre::EvenementFenetre::Sorte::fermeture_demandee && !hors_ligne) {
            e.empecher();
            auto r = fenetre.evaluer(
                "(function(){if(typeof window.__arFermer==='function'){window.__arFermer();}"
                "else if(window.__ZIZUZE__){window.__ZIZUZE__.invoke('archives_fermer',{});}})();");
            if (!r)
                (void)fenetre.detruire();
        } else if (e.sorte == cadre::EvenementFenetre::Sorte::detruite) {
            // Gone with the program (a signal, the end of the session): its tasks are cut, not
            // cancelled, so that the next start tells what an extraction kept.
            if (auto archives = appli.etat<Archives>())
                oublier_fenetre_archives(*archives, cle, appli.sortie_decidee());
        }
    });
}

// The program's offline mode (its state registered) finds the site out of reach.
bool site_injoignable(const cadre::Application& appli)
{
    return appli.etat<hors_ligne::HorsLigne>() && !hors_ligne::hors_ligne_sonder_si_besoin(appli);
}

void construire_fenetre(const cadre::Application& appli, const std::string& cle, const std::string& page,
                        const std::string& titre)
{
    const bool hors_ligne = site_injoignable(appli);
    auto f = documents::ouvrir_fenetre_editeur(appli, std::string(PREFIXE_FENETRE) + cle,
                                               hors_ligne ? page_hors_ligne(titre) : page, titre, hors_ligne, false);
    if (hors_ligne)
        std::fprintf(stderr, "[archives] site injoignable : page locale pour %s\n", titre.c_str());
    if (!f) {
        std::fprintf(stderr, "[archives] fenêtre impossible : %s\n", f.error().c_str());
        if (auto archives = appli.etat<Archives>())
            oublier_fenetre_archives(*archives, cle);
        return;
    }
    if (f->creee)
        crochet_fermeture_archives(f->fenetre, appli, cle, hors_ligne);
}

} // namespace

std::string page_fenetre_archives(bool avec_archive, char mode, const std::string& cle,
                                  const std::optional<std::string>& action)
{
    if (!avec_archive && mode == 'f')
        return "/archives";
    std::string page = "/archives?";
    page += mode;
    page += "=" + cle;
    if (action)
        page += "&action=" + *action;
    return page;
}

std::string ouvrir_fenetre_archives(const cadre::Application& appli, std::optional<fs::path> chemin, bool recu,
                             std::vector<fs::path> sources, char mode, std::optional<std::string> action)
{
    std::string cle = coquille::jeton_hasard().substr(0, 24);
    std::shared_ptr<Analyse> analyse;
    std::string titre;
    if (chemin) {
        analyse = lancer_analyse(*chemin);
        titre = coquille::nom_de_fichier_ou(*chemin, "Archive");
    } else {
        analyse = std::make_shared<Analyse>();
        *analyse->etat.verrouiller() = Indisponible{std::nullopt, "aucune archive"};
        titre = "ZIZUZE Archives";
    }
    std::string page = page_fenetre_archives(chemin.has_value(), mode, cle, action);
    if (auto archives = appli.etat<Archives>()) {
        auto fenetres = archives->fenetres.verrouiller();
        if (!fenetres.empoisonne())
            (*fenetres)[cle] = FenetreArchives{std::move(sources), std::move(chemin), std::move(analyse), recu};
    }
    try {
        std::thread(construire_fenetre, appli, cle, page, titre).detach();
    } catch (const std::system_error&) {
        construire_fenetre(appli, cle, page, titre);
    }
    return std::string(PREFIXE_FENETRE) + cle;
}

std::expected<std::string, std::string> archives_ouvrir_fichier(const cadre::Application& appli, const fs::path& chemin,
                                                         bool recu, std::optional<std::string> action)
{
    std::error_code ec;
    (void)fs::status(chemin, ec);
    if (ec)
        return std::unexpected("archive introuvable");
    if (!action) {
        std::optional<std::string> cle;
        if (auto archives = appli.etat<Archives>()) {
            auto fenetres = archives->fenetres.verrouiller();
            if (!fenetres.empoisonne())
                for (const auto& [k, f] : *fenetres)
                    if (f.chemin && coquille::meme_fichier(*f.chemin, chemin)) {
                        cle = k;
                        break;
                    }
        }
        if (cle)
            if (auto f = appli.fenetre(std::string(PREFIXE_FENETRE) + *cle)) {
                (void)f->restaurer();
                (void)f->focus();
                return f->label();
            }
    }
    return ouvrir_fenetre_archives(appli, chemin, recu, {}, 'f', std::move(action));
}

void oublier_fenetre_archives(Archives& archives, const std::string& cle, bool sortie)
{
    std::optional<FenetreArchives> retiree;
    {
        auto fenetres = archives.fenetres.verrouiller();
        if (!fenetres.empoisonne())
            if (auto it = fenetres->find(cle); it != fenetres->end()) {
                retiree = std::move(it->second);
                fenetres->erase(it);
            }
    }
    annuler_taches_fenetre(archives, cle, sortie);
    if (retiree && retiree->chemin && retiree->recu) {
        std::error_code ec;
        fs::remove_all(retiree->chemin->parent_path(), ec);
    }
}

} // namespace zizuze::archives
