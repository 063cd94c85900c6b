#include "documents/fermeture.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "coquille/texte.hpp"
#include "documents/crochets.hpp"
#include "documents/question.hpp"
#include "documents/sortes.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "fichiers/etat.hpp"
#include "maj/programme.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/lecture_fichier.hpp"

namespace zizuze::documents {

namespace fs = std::filesystem;

namespace {

constexpr const char* PRINCIPALE = fenetre_principale::LABEL_PRINCIPALE;

void mettre_devant(const cadre::Fenetre& f)
{
    (void)f.montrer();
    (void)f.restaurer();
    (void)f.focus();
}

std::shared_ptr<DocumentsAPart> etat(const cadre::Application& appli)
{
    return appli.etat<DocumentsAPart>();
}

} // namespace

std::string script_demande_fermeture(bool quitter)
{
    const char* q = quitter ? "true" : "false";
    return fmt::format("(function(){{var e=new CustomEvent('zizuze:fermeture-demandee',{{cancelable:true,detail:{{"
                       "quitter:{0}}}}});if(window.dispatchEvent(e)){{window.__ZIZUZE__.invoke('fermeture_confirmee',"
                       "{{quitter:{0}}}).catch(function(){{}});}}}})();",
                       q);
}

bool demander_fermeture_documents(const cadre::Application& appli, bool quitter)
{
    for (;;) {
        std::string label;
        if (!quitter) {
            if (!travail_en_cours_contient(appli, PRINCIPALE))
                return false;
            label = PRINCIPALE;
        } else {
            auto t = appli.etat<fichiers::TravailEnCours>();
            if (!t)
                return false;
            auto g = t->fenetres.verrouiller();
            if (g.empoisonne() || g->empty())
                return false;
            label = g->contains(PRINCIPALE) ? std::string(PRINCIPALE) : g->begin()->first;
        }
        auto f = appli.fenetre(label);
        if (!f) {
            // A window destroyed without confirming cannot block a quit.
            travail_en_cours_regler(appli, label, false);
            continue;
        }
        mettre_devant(*f);
        return f->evaluer(script_demande_fermeture(quitter)).has_value();
    }
}

void confirmer_fermeture(const cadre::Application& appli, const std::string& label, bool quitter)
{
    travail_en_cours_regler(appli, label, false);
    if (label != PRINCIPALE) {
        if (auto f = appli.fenetre(label))
            (void)f->detruire();
    } else if (!quitter) {
        if (auto f = appli.fenetre(label))
            (void)f->cacher();
    }
    if (!quitter)
        return;
    if (auto d = etat(appli)) {
        bool en_attente = false;
        {
            auto g = d->choix_en_attente.verrouiller();
            en_attente = g->has_value();
        }
        if (en_attente) {
            lancer_choix_en_attente(appli);
            return;
        }
    }
    if (!demander_fermeture_documents(appli, true))
        maj_quitter_ou_installer(appli);
}

void quitter_avec_choix(const cadre::Application& appli, ChoixQuitter choix)
{
    if (auto d = etat(appli)) {
        auto g = d->choix_en_attente.verrouiller();
        *g = choix;
    }
    if (travail_en_cours_contient(appli, PRINCIPALE)) {
        if (auto f = appli.fenetre(PRINCIPALE)) {
            mettre_devant(*f);
            // The main page's confirmation carries the choice out.
            if (f->evaluer(script_demande_fermeture(true)))
                return;
        }
    }
    lancer_choix_en_attente(appli);
}

void lancer_choix_en_attente(const cadre::Application& appli)
{
    auto d = etat(appli);
    if (!d)
        return;
    std::optional<ChoixQuitter> choix;
    {
        auto g = d->choix_en_attente.verrouiller();
        choix = std::exchange(*g, std::nullopt);
    }
    if (choix)
        appli.runtime().lancer([appli, c = *choix] { executer_choix_quitter(appli, c); });
}

void executer_choix_quitter(const cadre::Application& appli, ChoixQuitter choix)
{
    if (const auto& sequence = crochets_documents().sequence_fermeture)
        sequence(appli, choix == ChoixQuitter::fermer);
}

void quitter_si_plus_de_document(const cadre::Application& appli, std::optional<std::string_view> ignorer)
{
    auto d = etat(appli);
    if (!d || !d->messagerie_fermee.load())
        return;
    for (const auto& label : appli.fenetres()) {
        if (ignorer && label == *ignorer)
            continue;
        if (sorte_de_document(label) && !note_fermee_ou_cachee(appli, label))
            return;
    }
    documents_lancer_fil_fermeture(appli);
}

void documents_lancer_fil_fermeture(const cadre::Application& appli)
{
    auto d = etat(appli);
    if (!d || d->sortie_lancee.exchange(true))
        return;
    appli.runtime().lancer([appli] { maj_quitter_ou_installer(appli); });
}

void maj_quitter_ou_installer(const cadre::Application& appli)
{
    maj::maj_quitter_ou_installer(appli);
}

std::string_view texte_choix(ChoixQuitter choix)
{
    return choix == ChoixQuitter::fermer ? "fermer" : "garder";
}

std::optional<ChoixQuitter> choix_du_texte(std::string_view texte)
{
    if (texte == "fermer")
        return ChoixQuitter::fermer;
    if (texte == "garder")
        return ChoixQuitter::garder;
    return std::nullopt;
}

std::optional<ChoixQuitter> lire_choix_quitter()
{
    auto texte = chemin_donnees_documents(NOM_CHOIX_QUITTER).and_then(plateforme::lire_fichier);
    if (!texte)
        return std::nullopt;
    return choix_du_texte(coquille::rogner(*texte));
}

void ecrire_choix_quitter(std::optional<ChoixQuitter> choix)
{
    auto chemin = chemin_donnees_documents(NOM_CHOIX_QUITTER);
    if (!chemin)
        return;
    std::error_code ec;
    if (!choix) {
        fs::remove(*chemin, ec);
        return;
    }
    (void)plateforme::creer_dossiers_prives(chemin->parent_path());
    if (auto r = plateforme::remplacer_fichier(*chemin, texte_choix(*choix)); !r)
        fmt::print(stderr, "documents à part : choix non retenu ({})\n", std::system_category().message(r.error()));
}

void fermeture_fenetre_detruite(const cadre::Application& appli, const std::string& label)
{
    auto d = etat(appli);
    if (!d)
        return;
    {
        auto g = d->etats.verrouiller();
        g->erase(label);
    }
    if (label == "question") {
        std::optional<QuestionEnAttente> q;
        {
            auto g = d->question.verrouiller();
            q = std::exchange(*g, std::nullopt);
        }
        if (q && q->reponse)
            q->reponse->envoyer(false);
    }
    quitter_si_plus_de_document(appli, label);
}

void quitter_depuis_menu(const cadre::Application& appli)
{
    auto d = etat(appli);
    if (d) {
        auto g = d->choix_en_attente.verrouiller();
        g->reset();
    }
    if (fenetres_de_documents(appli).empty()) {
        if (!demander_fermeture_documents(appli, true))
            maj_quitter_ou_installer(appli);
        return;
    }
    if (auto choix = lire_choix_quitter())
        quitter_avec_choix(appli, *choix);
    else
        question_ouvrir(appli, "quitter", std::nullopt);
}

void fermeture_principale_demandee(const cadre::Application& appli)
{
    if (!demander_fermeture_documents(appli, false))
        if (auto f = appli.fenetre(PRINCIPALE))
            (void)f->cacher();
}

} // namespace zizuze::documents
