#include "texte/brouillons.hpp"

#include "cadre/aiguillage.hpp"
#include "coquille/ipc.hpp"
#include "documents/brouillons.hpp"
#include "texte/fenetres.hpp"
#include "texte/regles.hpp"

namespace zizuze::texte {

namespace fs = std::filesystem;

namespace {

using Reponse = std::expected<cadre::ReponseIpc, std::string>;

std::expected<fs::path, std::string> brouillon_de_fenetre(const cadre::Application& appli, const std::string& label)
{
    auto fichier = texte_fichier_de_fenetre(appli, label);
    if (!fichier)
        return std::unexpected(fichier.error());
    return texte_brouillon_chemin(*fichier);
}

} // namespace

void texte_brouillon_lire(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto chemin = brouillon_de_fenetre(x.appli(), x.requete().fenetre);
        if (!chemin)
            return std::unexpected(chemin.error());
        auto r = documents::lire_brouillon(*chemin, TAILLE_MAX_TEXTE);
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::brut(std::move(*r));
    });
}

void texte_brouillon_ecrire(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto fichier = texte_fichier_de_fenetre(x.appli(), x.requete().fenetre);
        if (!fichier)
            return std::unexpected(fichier.error());
        auto octets = coquille::lire_octets_ipc(x.requete().corps);
        if (!octets)
            return std::unexpected(octets.error());
        if (auto v = texte_verifier_contenu(*octets); !v)
            return std::unexpected(v.error());
        auto chemin = texte_brouillon_chemin(*fichier);
        if (!chemin)
            return std::unexpected(chemin.error());
        if (auto e = documents::ecrire_brouillon(*chemin, *octets); !e)
            return std::unexpected(e.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void texte_brouillon_effacer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto fichier = texte_fichier_de_fenetre(x.appli(), x.requete().fenetre);
        if (!fichier)
            return std::unexpected(fichier.error());
        texte_brouillon_supprimer(*fichier);
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::texte
