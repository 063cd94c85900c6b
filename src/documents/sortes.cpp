#include "documents/sortes.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "coquille/dossiers_appli.hpp"
#include "coquille/texte.hpp"
#include "documents/etat.hpp"
#include "documents/sortes/descriptions.hpp"
#include "fichiers/etat.hpp"

namespace zizuze::documents {

namespace {

// The kinds with a file of this computer are described with their prefix; archives are not.
constexpr std::string_view PREFIXE_ARCHIVES = "archives-";

} // namespace

SorteDocument sorte_de_document(std::string_view label)
{
    if (const auto* d = description_du_label(label))
        return d->sorte;
    if (label.starts_with(PREFIXE_ARCHIVES))
        return SorteDocument::archive;
    if (label == "musique")
        return SorteDocument::musique;
    if (label.starts_with("note-") && coquille::forme_uuid(label.substr(5)))
        return SorteDocument::note;
    return SorteDocument::aucune;
}

std::string_view nom_de_sorte(SorteDocument sorte)
{
    switch (sorte) {
    case SorteDocument::pdf: return "pdf";
    case SorteDocument::office: return "office";
    case SorteDocument::texte: return "texte";
    case SorteDocument::image: return "image";
    case SorteDocument::video: return "video";
    case SorteDocument::archive: return "archive";
    case SorteDocument::musique: return "musique";
    case SorteDocument::note: return "note";
    case SorteDocument::aucune: break;
    }
    return {};
}

std::optional<SorteDocument> sorte_du_genre(std::string_view genre)
{
    for (auto s : {SorteDocument::pdf, SorteDocument::office, SorteDocument::texte, SorteDocument::image,
                   SorteDocument::video, SorteDocument::archive, SorteDocument::musique})
        if (genre == nom_de_sorte(s))
            return s;
    return std::nullopt;
}

std::string_view prefixe_de_sorte(SorteDocument sorte)
{
    if (sorte == SorteDocument::archive)
        return PREFIXE_ARCHIVES;
    const auto* d = description_de(sorte);
    return d ? d->prefixe : std::string_view();
}

std::expected<SorteDocument, std::string> sorte_document_exigee(std::string_view label)
{
    auto s = sorte_de_document(label);
    if (s == SorteDocument::aucune)
        return std::unexpected("réservé aux documents à part");
    return s;
}

bool note_fermee_ou_cachee(const cadre::Application& appli, std::string_view label)
{
    if (sorte_de_document(label) != SorteDocument::note)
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
        if (sorte_de_document(label) != SorteDocument::aucune && !note_fermee_ou_cachee(appli, label))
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
        if (sorte_de_document(label) != SorteDocument::aucune)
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
