// Repair and test of the window's archive, each as a background task.
#include "archives/mod/appel_fenetre.hpp"
#include "archives/mod/commandes.hpp"
#include "archives/mod/destinations.hpp"
#include "archives/mod/fenetres.hpp"
#include "archives/mod/taches.hpp"
#include "archives_coeur/noms.hpp"
#include "cadre/arguments.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"

namespace zizuze::archives {

namespace fs = std::filesystem;

fs::path sortie_reparation(const fs::path& archive, bool recu)
{
    fs::path dossier = parent_par_defaut(archive, recu);
    std::string nom = retirer_extensions_archive(coquille::nom_de_fichier_ou(archive, "Archive.zip")) + " (réparé).zip";
    return chemin_libre(dossier, nom, false);
}

void archives_reparer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto appelant = archive_appelee.lire(x);
        if (!appelant)
            return std::unexpected(appelant.error());
        fs::path sortie = sortie_reparation(appelant->archive.chemin, appelant->archive.recu);
        auto requete = requete_travail("reparer", appelant->archive.chemin, std::nullopt);
        requete["sortie"] = coquille::texte_de_nom(sortie.native());
        return repondre_tache(*appelant, "reparer", requete, sortie);
    });
}

void archives_tester(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto p = cadre::lire_parametres(x, cadre::facultatif<std::string>("motDePasse"), archive_appelee);
        if (!p)
            return std::unexpected(p.error());
        auto& [mdp, appelant] = *p;
        return repondre_tache(appelant, "tester", requete_travail("tester", appelant.archive.chemin, mdp), std::nullopt);
    });
}

} // namespace zizuze::archives
