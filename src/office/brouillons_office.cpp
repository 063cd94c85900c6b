#include "office/brouillons_office.hpp"

#include "documents/brouillons.hpp"
#include "office/fichiers_office.hpp"

namespace zizuze::office {

namespace {

// What the page would save: a draft that could not be saved is never kept.
std::expected<void, std::string> verifier(const std::filesystem::path& fichier, std::span<const std::uint8_t> octets)
{
    auto extension = office_extension_reconnue(fichier);
    if (!extension)
        return std::unexpected("format non pris en charge");
    if (octets.size() > TAILLE_MAX_OFFICE)
        return std::unexpected("taille refusée");
    if (!office_contenu_conforme(*extension, octets))
        return std::unexpected("le contenu ne correspond pas à l'extension du fichier");
    return {};
}

constexpr documents::SorteBrouillon BROUILLONS_OFFICE{
    "office", "brouillons-office", ".brouillon", TAILLE_MAX_OFFICE, verifier, "[office]"};

} // namespace

void office_brouillon_supprimer(const std::filesystem::path& fichier)
{
    if (auto chemin = documents::brouillon_du_fichier(BROUILLONS_OFFICE, fichier))
        documents::supprimer_brouillon(*chemin, BROUILLONS_OFFICE.qui);
}

void office_brouillon_lire(cadre::Appel& appel)
{
    documents::commande_brouillon_lire(appel, BROUILLONS_OFFICE);
}

void office_brouillon_ecrire(cadre::Appel& appel)
{
    documents::commande_brouillon_ecrire(appel, BROUILLONS_OFFICE);
}

void office_brouillon_effacer(cadre::Appel& appel)
{
    documents::commande_brouillon_effacer(appel, BROUILLONS_OFFICE);
}

} // namespace zizuze::office
