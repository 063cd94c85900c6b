#include "musique/commandes/listes.hpp"

#include <cerrno>

#include "cadre/aiguillage.hpp"
#include "cadre/gardes.hpp"
#include "cadre/url.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "coquille/systeme.hpp"
#include "musique/commandes/gardes.hpp"
#include "musique/edition/listes_m3u.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

cadre::DemandeDialogue panneau(cadre::DemandeDialogue::Sorte sorte, const std::string& fenetre)
{
    cadre::DemandeDialogue d;
    d.sorte = sorte;
    d.fenetre = fenetre;
    d.filtres = {{"M3U", {"m3u8", "m3u"}}};
    return d;
}

// The chosen file, none when cancelled.
std::expected<std::optional<fs::path>, std::string> choisir(const cadre::Application& appli, cadre::DemandeDialogue d)
{
    auto r = appli.runtime().bloquant([appli, d = std::move(d)] { return appli.dialogue_bloquant(d); }).get();
    if (!r)
        return std::unexpected(r.error());
    if (!r->accepte || r->chemins.empty())
        return std::optional<fs::path>();
    auto c = cadre::chemin_local_choisi(r->chemins.front());
    if (!c)
        return std::unexpected(std::string("fichier choisi illisible : ce n'est pas un fichier local"));
    return std::optional<fs::path>(fs::path(*c));
}

} // namespace

void musique_importer_liste(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto etat = cadre::etat_garde<Musique>(x, exiger_fenetre_musique);
        if (!etat)
            return std::unexpected(etat.error());
        auto choix = choisir(appel.appli, panneau(cadre::DemandeDialogue::Sorte::ouvrir, appel.requete.fenetre));
        if (!choix)
            return std::unexpected(choix.error());
        if (!*choix)
            return cadre::ReponseIpc::json(nullptr);
        auto e = *etat;
        auto r = appel.appli.runtime().bloquant([c = **choix, e] { return lire_liste_m3u(c, *e); }).get();
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(std::move(*r));
    });
}

void musique_exporter_liste(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto nom = x.argument<std::string>("nom");
        if (!nom)
            return std::unexpected(nom.error());
        auto ids = x.argument<std::vector<std::string>>("ids");
        if (!ids)
            return std::unexpected(ids.error());
        auto etat = cadre::etat_garde<Musique>(x, exiger_fenetre_musique);
        if (!etat)
            return std::unexpected(etat.error());
        auto entrees = avec_index(**etat, [&](IndexMusique& index) {
            std::vector<EntreeListe> r;
            std::span<const std::string> reste(*ids);
            while (auto e = entree_liste_suivante(reste, index.titres, index.ouverts))
                r.push_back(std::move(*e));
            return r;
        });
        if (!entrees)
            return std::unexpected(entrees.error());
        auto d = panneau(cadre::DemandeDialogue::Sorte::enregistrer, appel.requete.fenetre);
        d.nom_propose = nom_liste_propre(*nom) + ".m3u8";
        auto choix = choisir(appel.appli, std::move(d));
        if (!choix)
            return std::unexpected(choix.error());
        if (!*choix)
            return cadre::ReponseIpc::json(nullptr);
        const fs::path& fichier = **choix;
        auto texte = texte_m3u(*nom, *entrees, fichier.parent_path());
        // Whole or not at all: a failed write leaves an earlier playlist as it was.
        if (auto w = plateforme::remplacer_fichier(fichier, texte); !w)
            return std::unexpected(coquille::texte_erreur(std::error_code(w.error(), std::generic_category())));
        return cadre::ReponseIpc::json(coquille::nom_de_fichier_ou(fichier, "liste.m3u8"));
    });
}

} // namespace zizuze::musique
