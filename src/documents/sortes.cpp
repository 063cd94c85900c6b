#include "documents/sortes.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "coquille/dossiers_appli.hpp"
#include "documents/etat.hpp"
#include "documents/sortes/descriptions.hpp"
#include "fichiers/etat.hpp"

namespace zizuze::documents {

const DescriptionSorte* sorte_de_document(std::string_view label)
{
    return sorte_du_label(label);
}

std::string_view nom_de_sorte(const DescriptionSorte* sorte)
{
    return sorte ? sorte->identifiant() : std::string_view();
}

const DescriptionSorte* sorte_du_genre(std::string_view genre)
{
    const auto* d = sorte_nommee(genre);
    return d && (d->rouvre_avec_chemin || d->rouvre_sans_chemin) ? d : nullptr;
}

std::expected<const DescriptionSorte*, std::string> sorte_document_exigee(std::string_view label)
{
    const auto* s = sorte_de_document(label);
    if (!s)
        return std::unexpected("réservé aux documents à part");
    return s;
}

bool note_fermee_ou_cachee(const cadre::Application& appli, std::string_view label)
{
    const auto* sorte = sorte_de_document(label);
    if (!sorte || !sorte->cachee_comme_fermee)
        return false;
    auto f = appli.fenetre(label);
    if (!f)
        return true;
    auto visible = f->est_visible();
    return !visible || !*visible;
}

std::vector<std::string> fenetres_de_documents(const cadre::Application& appli)
{
    std::vector<std::string> r;
    for (auto& label : appli.fenetres())
        if (sorte_de_document(label) && !note_fermee_ou_cachee(appli, label))
            r.push_back(std::move(label));
    std::sort(r.begin(), r.end());
    return r;
}

void travail_en_cours_regler(const cadre::Application& appli, const std::string& label, bool actif)
{
    auto t = appli.etat<fichiers::TravailEnCours>();
    if (!t)
        return;
    auto g = t->fenetres.verrouiller();
    if (actif)
        (*g)[label] = true;
    else
        g->erase(label);
}

bool travail_en_cours_contient(const cadre::Application& appli, const std::string& label)
{
    auto t = appli.etat<fichiers::TravailEnCours>();
    if (!t)
        return false;
    auto g = t->fenetres.verrouiller();
    return !g.empoisonne() && g->contains(label);
}

void messagerie_annoncer(const cadre::Application& appli)
{
    auto d = appli.etat<DocumentsAPart>();
    const char* ouverte = d && d->messagerie_fermee.load() ? "false" : "true";
    std::string script = fmt::format("window.__zizuzeMessagerie={{ouverte:{0}}};window.dispatchEvent(new "
                                     "CustomEvent('zizuze:messagerie',{{detail:{{ouverte:{0}}}}}));",
                                     ouverte);
    for (const auto& label : appli.fenetres())
        if (sorte_de_document(label))
            if (auto f = appli.fenetre(label))
                (void)f->evaluer(script);
}

std::optional<std::filesystem::path> chemin_donnees_documents(std::string_view nom)
{
    auto d = coquille::dossier_donnees_cadre();
    if (!d)
        return std::nullopt;
    return *d / std::string(nom);
}

} // namespace zizuze::documents
