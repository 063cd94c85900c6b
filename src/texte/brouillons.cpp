#include "texte/brouillons.hpp"

#include "documents/brouillons.hpp"
#include "texte/fenetres.hpp"
#include "texte/regles.hpp"

namespace zizuze::texte {

namespace {

std::expected<void, std::string> verifier(const std::filesystem::path&, std::span<const std::uint8_t> octets)
{
    return texte_verifier_contenu(octets);
}

constexpr documents::SorteBrouillon BROUILLONS_TEXTE{
    "texte", "brouillons-texte", ".txt", TAILLE_MAX_TEXTE, verifier, "[texte]"};

} // namespace

std::expected<std::filesystem::path, std::string> texte_brouillon_chemin(const std::filesystem::path& fichier)
{
    return documents::brouillon_du_fichier(BROUILLONS_TEXTE, fichier);
}

void texte_brouillon_supprimer(const std::filesystem::path& fichier)
{
    if (auto chemin = texte_brouillon_chemin(fichier))
        documents::supprimer_brouillon(*chemin, BROUILLONS_TEXTE.qui);
}

void texte_brouillon_lire(cadre::Appel& appel)
{
    documents::commande_brouillon_lire(appel, BROUILLONS_TEXTE);
}

void texte_brouillon_ecrire(cadre::Appel& appel)
{
    documents::commande_brouillon_ecrire(appel, BROUILLONS_TEXTE);
}

void texte_brouillon_effacer(cadre::Appel& appel)
{
    documents::commande_brouillon_effacer(appel, BROUILLONS_TEXTE);
}

} // namespace zizuze::texte
