// Repair and test of the window's archive, each as a background task.
#include "archives/mod/commandes.hpp"
#include "archives/mod/destinations.hpp"
#include "archives/mod/fenetres.hpp"
#include "archives/mod/taches.hpp"
#include "archives_coeur/noms.hpp"
#include "cadre/aiguillage.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"

namespace zizuze::archives {

namespace fs = std::filesystem;

namespace {

using ReponseCommande = std::expected<cadre::ReponseIpc, std::string>;

} // namespace

fs::path sortie_reparation(const fs::path& archive, bool recu)
{
    fs::path dossier = parent_par_defaut(archive, recu);
    std::string nom = retirer_extensions_archive(coquille::nom_de_fichier_ou(archive, "Archive.zip")) + " (réparé).zip";
    return chemin_libre(dossier, nom, false);
}

void archives_reparer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        const std::string label = x.requete().fenetre;
        auto cle = garde_fenetre_archives(label);
        if (!cle)
            return std::unexpected(cle.error());
        auto archives = x.etat<Archives>();
        if (!archives)
            return std::unexpected(archives.error());
        auto archive = archive_de_fenetre(**archives, label);
        if (!archive)
            return std::unexpected(archive.error());
        fs::path sortie = sortie_reparation(archive->chemin, archive->recu);
        auto requete = requete_travail("reparer", archive->chemin, std::nullopt);
        requete["sortie"] = coquille::texte_depuis_octets(sortie.native());
        auto id = lancer_tache_archives(**archives, "reparer", *cle, requete, sortie);
        if (!id)
            return std::unexpected(id.error());
        return cadre::ReponseIpc::json(*id);
    });
}

void archives_tester(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto mdp = x.optionnel<std::string>("motDePasse");
        if (!mdp)
            return std::unexpected(mdp.error());
        const std::string label = x.requete().fenetre;
        auto cle = garde_fenetre_archives(label);
        if (!cle)
            return std::unexpected(cle.error());
        auto archives = x.etat<Archives>();
        if (!archives)
            return std::unexpected(archives.error());
        auto archive = archive_de_fenetre(**archives, label);
        if (!archive)
            return std::unexpected(archive.error());
        auto requete = requete_travail("tester", archive->chemin, *mdp);
        auto id = lancer_tache_archives(**archives, "tester", *cle, requete, std::nullopt);
        if (!id)
            return std::unexpected(id.error());
        return cadre::ReponseIpc::json(*id);
    });
}

} // namespace zizuze::archives
