#include "notes_a_part/sequence_fermeture.hpp"

#include "documents/etat.hpp"
#include "documents/fermeture.hpp"
#include "documents/sortes.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "notes_a_part/description_notes.hpp"
#include "notes_a_part/etat.hpp"
#include "notes_a_part/fantome.hpp"
#include "veille/veille.hpp"

namespace zizuze::notes_a_part {

bool garder_pendant_fermeture(const cadre::Application& appli, const std::string& label)
{
    if (label == fenetre_principale::LABEL_PRINCIPALE || label == "question" || label == "musique-mini" ||
        label.starts_with("diaporama-"))
        return true;
    const auto* sorte = documents::sorte_de_document(label);
    if (sorte == &description_notes())
        return !documents::note_fermee_ou_cachee(appli, label);
    return sorte != nullptr;
}

void sequence_de_fermeture(const cadre::Application& appli, bool quitter)
{
    if (auto d = appli.etat<documents::DocumentsAPart>())
        d->messagerie_fermee.exchange(true);
    for (const auto& label : appli.fenetres())
        if (!garder_pendant_fermeture(appli, label))
            if (auto f = appli.fenetre(label))
                (void)f->detruire();
    if (auto f = appli.fenetre(fenetre_principale::LABEL_PRINCIPALE))
        (void)f->detruire();
    (void)appli.retirer_icone_barre(fenetre_principale::ID_ICONE_BARRE);
    // The submenu went with the icon: notes that close from now on have nothing to rebuild.
    if (auto e = appli.etat<EtatNotesAPart>())
        *e->sous_menu.verrouiller() = std::nullopt;
    fantome_terminer();
    veille::veille_tout_rendre();
    documents::messagerie_annoncer(appli);
    if (quitter) {
        for (const auto& label : appli.fenetres()) {
            const auto* sorte = documents::sorte_de_document(label);
            if (!sorte)
                continue;
            auto f = appli.fenetre(label);
            if (!f)
                continue;
            if (sorte == &description_notes())
                (void)f->detruire();
            else
                (void)f->fermer(); // the page may ask to save first
        }
    }
    documents::quitter_si_plus_de_document(appli, std::nullopt);
}

} // namespace zizuze::notes_a_part
