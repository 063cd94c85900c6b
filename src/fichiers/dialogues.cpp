#include "fichiers/dialogues.hpp"

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"

#include <fmt/format.h>
#include "coquille/dernier_dossier.hpp"

namespace zizuze::fichiers {

namespace {

std::string majuscules(std::string texte)
{
    for (char& c : texte)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return texte;
}

cadre::DemandeDialogue ouverture(const std::string& fenetre, std::vector<cadre::FiltreFichiers> filtres)
{
    cadre::DemandeDialogue d;
    d.sorte = cadre::DemandeDialogue::Sorte::ouvrir;
    d.multiple = true;
    d.filtres = std::move(filtres);
    d.fenetre = fenetre;
    if (auto dossier = coquille::lire_dernier_dossier())
        d.dossier_depart = dossier->string();
    return d;
}

Choix montrer(const cadre::Application& appli, cadre::DemandeDialogue d)
{
    auto r = appli.dialogue_bloquant(std::move(d));
    if (!r)
        return std::unexpected(r.error());
    if (!r->accepte)
        return std::optional<std::vector<std::string>>();
    return std::optional<std::vector<std::string>>(std::move(r->chemins));
}

ChoixUnique enregistrer(const cadre::Application& appli, const std::string& fenetre, cadre::FiltreFichiers filtre,
                        const std::string& nom_propose, const std::optional<std::string>& dossier)
{
    cadre::DemandeDialogue d;
    d.sorte = cadre::DemandeDialogue::Sorte::enregistrer;
    d.filtres.push_back(std::move(filtre));
    d.nom_propose = nom_propose;
    d.fenetre = fenetre;
    if (dossier)
        d.dossier_depart = *dossier;
    auto r = appli.dialogue_bloquant(std::move(d));
    if (!r)
        return std::unexpected(r.error());
    if (!r->accepte || r->chemins.empty())
        return std::optional<std::string>();
    return std::optional<std::string>(std::move(r->chemins.front()));
}

} // namespace

cadre::DemandeDialogue demande_choisir_fichiers(const std::string& fenetre)
{
    return ouverture(fenetre, {{"PDF, images", {"pdf", "png", "jpg", "jpeg", "webp"}}, {"PDF", {"pdf"}}});
}

cadre::DemandeDialogue demande_choisir_documents(const std::string& fenetre)
{
    return ouverture(fenetre, {{"Documents", {"pdf", "docx", "xlsx", "pptx", "png", "jpg", "jpeg", "webp"}},
                               {"PDF", {"pdf"}},
                               {"Word, Excel, PowerPoint", {"docx", "xlsx", "pptx"}}});
}

Choix dialogue_choisir_fichiers(const cadre::Application& appli, const std::string& fenetre)
{
    return montrer(appli, demande_choisir_fichiers(fenetre));
}

Choix dialogue_choisir_documents(const cadre::Application& appli, const std::string& fenetre)
{
    return montrer(appli, demande_choisir_documents(fenetre));
}

ChoixUnique dialogue_enregistrer_pdf(const cadre::Application& appli, const std::string& fenetre,
                                     const std::string& nom_propose, const std::optional<std::string>& dossier)
{
    return enregistrer(appli, fenetre, {"PDF", {"pdf"}}, nom_propose, dossier);
}

ChoixUnique dialogue_enregistrer_extension(const cadre::Application& appli, const std::string& fenetre,
                                           const std::string& extension, const std::string& nom_propose,
                                           const std::optional<std::string>& dossier)
{
    return enregistrer(appli, fenetre, {majuscules(extension), {extension}}, nom_propose, dossier);
}

std::vector<FichierEmballe> lire_images_presse_papiers()
{
    return {};
}

std::optional<std::string> pdf_chemin_option(const std::filesystem::path& chemin)
{
    if (!chemin.has_filename())
        return std::nullopt;
    return coquille::texte_de_nom(chemin.filename().native());
}

std::string pdf_nom_par_defaut(const std::optional<std::string>& nom)
{
    return nom ? *nom : std::string("document.pdf");
}

cadre::DemandeDialogue question_remplacement(const std::string& fenetre, const std::filesystem::path& chemin,
                                             std::string_view defaut, std::string_view langue)
{
    struct Textes {
        std::string_view langue, question, remplacer, annuler;
    };
    static constexpr Textes TEXTES[] = {
        {"fr", "« {} » existe déjà. Le remplacer ?", "Remplacer", "Annuler"},
        {"en", "\u201c{}\u201d already exists. Replace it?", "Replace", "Cancel"},
        {"es", "«{}» ya existe. ¿Reemplazarlo?", "Reemplazar", "Cancelar"},
        {"de", "\u201e{}\u201c ist bereits vorhanden. Ersetzen?", "Ersetzen", "Abbrechen"},
        {"it", "«{}» esiste già. Sostituirlo?", "Sostituisci", "Annulla"},
    };
    const Textes* t = &TEXTES[1];
    for (const auto& x : TEXTES)
        if (x.langue == langue)
            t = &x;
    cadre::DemandeDialogue d;
    d.sorte = cadre::DemandeDialogue::Sorte::confirmation;
    d.niveau = cadre::DemandeDialogue::Niveau::avertissement;
    d.titre = "ZIZUZE";
    d.texte = fmt::format(fmt::runtime(t->question), coquille::nom_de_fichier_ou(chemin, defaut));
    d.bouton_ok = t->remplacer;
    d.bouton_annuler = t->annuler;
    d.fenetre = fenetre;
    return d;
}

bool remplacement_accepte(const cadre::Application& appli, const std::string& fenetre,
                          const std::filesystem::path& chemin, std::string_view defaut)
{
    auto r = appli.dialogue_bloquant(question_remplacement(fenetre, chemin, defaut, coquille::langue_systeme()));
    return r && r->accepte;
}

} // namespace zizuze::fichiers
