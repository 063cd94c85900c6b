#include "office/brouillons_office.hpp"

#include "cadre/aiguillage.hpp"
#include "documents/brouillons.hpp"
#include "documents/sortes/fenetres.hpp"
#include "office/fichiers_office.hpp"

namespace zizuze::office {

namespace fs = std::filesystem;

namespace {

using Reponse = std::expected<cadre::ReponseIpc, std::string>;

std::expected<fs::path, std::string> brouillon_du_fichier(const fs::path& fichier)
{
    return documents::chemin_brouillon("brouillons-office", fichier, ".brouillon");
}

std::expected<fs::path, std::string> brouillon_de_fenetre(const cadre::Application& appli, const std::string& label)
{
    auto fichier = documents::fichier_de_fenetre(appli, documents::SorteDocument::office, label);
    if (!fichier)
        return std::unexpected(fichier.error());
    return brouillon_du_fichier(*fichier);
}

} // namespace

void office_brouillon_supprimer(const fs::path& fichier)
{
    if (auto chemin = brouillon_du_fichier(fichier))
        documents::supprimer_brouillon(*chemin, "[office]");
}

void office_brouillon_lire(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto chemin = brouillon_de_fenetre(x.appli(), x.requete().fenetre);
        if (!chemin)
            return std::unexpected(chemin.error());
        auto r = documents::lire_brouillon(*chemin, TAILLE_MAX_OFFICE);
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::brut(std::move(*r));
    });
}

void office_brouillon_ecrire(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto envoi = documents::envoi_de_fenetre(x, documents::SorteDocument::office);
        if (!envoi)
            return std::unexpected(envoi.error());
        const auto& [fichier, octets] = *envoi;
        // What the page would save: a draft that could not be saved is never kept.
        auto extension = office_extension_reconnue(fichier);
        if (!extension)
            return std::unexpected("format non pris en charge");
        if (octets.size() > TAILLE_MAX_OFFICE)
            return std::unexpected("taille refusée");
        if (!office_contenu_conforme(*extension, octets))
            return std::unexpected("le contenu ne correspond pas à l'extension du fichier");
        auto chemin = brouillon_du_fichier(fichier);
        if (!chemin)
            return std::unexpected(chemin.error());
        if (auto e = documents::ecrire_brouillon(*chemin, octets); !e)
            return std::unexpected(e.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void office_brouillon_effacer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto chemin = brouillon_de_fenetre(x.appli(), x.requete().fenetre);
        if (!chemin)
            return std::unexpected(chemin.error());
        documents::supprimer_brouillon(*chemin, "[office]");
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::office
