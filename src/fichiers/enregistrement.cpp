#include "fichiers/enregistrement.hpp"
#include "cadre/interfaces.hpp"

#include "cadre/aiguillage.hpp"
#include "cadre/url.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/ipc.hpp"
#include "coquille/labels_documents.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "coquille/dernier_dossier.hpp"
#include "fichiers/documents_locaux.hpp"
#include "fichiers/dialogues.hpp"
#include "fichiers/emballage.hpp"
#include "fichiers/gardes.hpp"
#include "fichiers/sauvegarde_document.hpp"
#include "fichiers/jetons.hpp"
#include "fichiers/noms.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::fichiers {

namespace fs = std::filesystem;

namespace {

using Reponse = std::expected<cadre::ReponseIpc, std::string>;
using Octets = std::vector<std::uint8_t>;

bool fenetre_de_document(std::string_view label)
{
    const auto* l = coquille::labels_de_sorte(label);
    return l && l->enregistrement_document;
}

std::optional<std::string> nom_decode(const cadre::RequeteIpc& r)
{
    auto e = coquille::entete_texte(r.entetes, "x-brenza-nom");
    if (!e)
        return std::nullopt;
    return coquille::texte_depuis_octets(plateforme::decoder_pourcent_octets(*e));
}

std::optional<std::string> texte_dossier(const std::optional<fs::path>& d)
{
    if (!d)
        return std::nullopt;
    return d->string();
}

std::optional<fs::path> telechargements()
{
    auto d = fichiers::dossier_telechargements();
    return d ? std::optional<fs::path>(*d) : std::nullopt;
}

bool existe(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Never destroyed: a save may still be answered while static objects are torn down at exit.
RattacherPdf& rattachement_pdf()
{
    static auto* const r = new RattacherPdf;
    return *r;
}

const cadre::InterfaceAttendue attendue{"fichiers::RattacherPdf"};

} // namespace

std::expected<void, std::string> verifier_contenu_pdf(std::span<const std::uint8_t> octets)
{
    if (octets.empty() || octets.size() > TAILLE_MAX_ENREGISTRE)
        return std::unexpected("taille refusée");
    if (!signature_pdf(octets))
        return std::unexpected("le contenu n'est pas un PDF");
    return {};
}

std::string nom_pdf_propose(const std::optional<std::string>& entete_nom)
{
    std::string s = nom_filtre_pdf(entete_nom.value_or("document.pdf"));
    if (s.empty())
        s = "document";
    if (!plateforme::minuscules_ascii(s).ends_with(".pdf"))
        s += ".pdf";
    return s;
}

void enregistrer_fichier_sous(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto octets = coquille::lire_octets_ipc(x.requete().corps);
        if (!octets)
            return std::unexpected(octets.error());
        if (octets->empty() || octets->size() > TAILLE_MAX_ENREGISTRE)
            return std::unexpected("taille refusée");
        auto nom = fichiers_nom_autorise(nom_decode(x.requete()).value_or(""));
        if (!nom)
            return std::unexpected(nom.error());
        const auto& [propose, extension] = *nom;
        std::optional<fs::path> depart = coquille::lire_dernier_dossier();
        if (!depart)
            depart = telechargements();
        const std::string fenetre = x.requete().fenetre;
        const bool document = fenetre_de_document(fenetre);
        cadre::Application appli = x.appli();
        auto choix = cadre::attendre_bloquant(
            appli, [appli, fenetre, extension, propose, d = texte_dossier(depart)] {
                return dialogue_enregistrer_extension(appli, fenetre, extension, propose, d);
            });
        if (!choix)
            return std::unexpected(choix.error());
        if (!*choix)
            return cadre::ReponseIpc::json(nullptr);
        auto chemin = cadre::chemin_local_choisi(**choix);
        if (!chemin)
            return std::unexpected("URL is not a valid path");
        const fs::path choisi(*chemin);
        const fs::path p = fichiers_comparer_noms(choisi, extension);
        // The dialog confirmed the name typed, not the one made by adding the extension.
        if (p != choisi && existe(p) &&
            !cadre::attendre_bloquant(appli, [appli, fenetre, p]() -> std::expected<bool, std::string> {
                 return remplacement_accepte(appli, fenetre, p, "fichier");
             }).value_or(false))
            return cadre::ReponseIpc::json(nullptr);
        if (auto e = enregistrer_document(p, *octets); !e)
            return std::unexpected(e.error());
        if (document)
            coquille::retirer_quarantaine(p);
        else
            coquille::poser_quarantaine(p);
        coquille::retenir_dernier_dossier(p);
        return cadre::ReponseIpc::json(coquille::nom_de_fichier_ou(p, "fichier"));
    });
}

void enregistrer_pdf_sous(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto octets = coquille::lire_octets_ipc(x.requete().corps);
        if (!octets)
            return std::unexpected(octets.error());
        if (auto v = verifier_contenu_pdf(*octets); !v)
            return std::unexpected(v.error());
        const std::string propose = nom_pdf_propose(nom_decode(x.requete()));
        const std::string proprietaire = x.requete().fenetre;
        cadre::Application appli = x.appli();
        std::optional<fs::path> depart;
        bool pas_en_place = false;
        if (auto jeton = coquille::entete_texte(x.requete().entetes, "x-zizuze-jeton"))
            if (auto f = fichiers_chemin_du_jeton(appli, *jeton, proprietaire)) {
                std::error_code ec;
                if (etat_ecriture(*f) == EtatEcriture::libre) {
                    if (fs::is_directory(f->parent_path(), ec))
                        depart = f->parent_path();
                } else {
                    pas_en_place = true;
                }
            }
        if (!depart)
            depart = coquille::lire_dernier_dossier();
        if (!depart && pas_en_place)
            if (auto d = coquille::chemin_ou_dossier_documents(std::nullopt))
                depart = *d;
        if (!depart)
            depart = telechargements();
        auto choix = cadre::attendre_bloquant(appli, [appli, proprietaire, propose, d = texte_dossier(depart)] {
            return dialogue_enregistrer_pdf(appli, proprietaire, propose, d);
        });
        if (!choix)
            return std::unexpected(choix.error());
        if (!*choix)
            return cadre::ReponseIpc::json(nullptr);
        auto chemin = cadre::chemin_local_choisi(**choix);
        if (!chemin)
            return std::unexpected("URL is not a valid path");
        const fs::path choisi(*chemin);
        const fs::path p = fichiers_comparer_noms(choisi, "pdf");
        if (p != choisi && existe(p) &&
            !cadre::attendre_bloquant(appli, [appli, proprietaire, p]() -> std::expected<bool, std::string> {
                 return remplacement_accepte(appli, proprietaire, p, "document.pdf");
             }).value_or(false))
            return cadre::ReponseIpc::json(nullptr);
        if (auto e = enregistrer_document(p, *octets); !e)
            return std::unexpected(e.error());
        coquille::retenir_dernier_dossier(p);
        if (pas_en_place && coquille::entete_texte(x.requete().entetes, "x-zizuze-rattacher") == "1")
            if (const auto& rattacher = rattachement_pdf())
                rattacher(appli, proprietaire, p);
        nlohmann::json r = {{"jeton", fichiers_donner_jeton(appli, p, proprietaire)},
                            {"nom", coquille::nom_de_fichier_ou(p, "document.pdf")}};
        return cadre::ReponseIpc::json(std::move(r));
    });
}

void installer_rattachement_pdf(RattacherPdf rattacher)
{
    cadre::interface_remise("fichiers::RattacherPdf", {{"rattacher", static_cast<bool>(rattacher)}});
    rattachement_pdf() = std::move(rattacher);
}

void ecrire_pdf_ouvert(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto octets = coquille::lire_octets_ipc(x.requete().corps);
        if (!octets)
            return std::unexpected(octets.error());
        if (auto v = verifier_contenu_pdf(*octets); !v)
            return std::unexpected(v.error());
        auto jeton = coquille::entete_texte(x.requete().entetes, "x-zizuze-jeton");
        if (!jeton)
            return std::unexpected("jeton manquant");
        auto chemin = fichiers_chemin_du_jeton(x.appli(), *jeton, x.requete().fenetre);
        if (!chemin)
            return std::unexpected("jeton inconnu");
        if (auto e = enregistrer_document(*chemin, *octets); !e)
            return std::unexpected(e.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::fichiers
