#include "dossiers_pc/chargement.hpp"

#include <cstdlib>

#include "coquille/dossiers_appli.hpp"
#include "coquille/texte.hpp"
#include "dossiers_gardes/fichier_reglages.hpp"
#include "dossiers_gardes/garde.hpp"
#include "dossiers_pc/noms.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/mise_de_cote.hpp"

namespace zizuze::dossiers_pc {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> maison()
{
    const char* h = std::getenv("HOME");
    if (!h || *h != '/')
        return std::nullopt;
    return fs::path(h);
}

} // namespace

std::expected<DonneesDossiersPc, std::string> charger_dossiers_pc(const fs::path& dossier_appli)
{
    DonneesDossiersPc d;
    d.fichier = dossier_appli / NOM_FICHIER;
    d.maison = maison();
    auto [lecture, texte] = dossiers_gardes::lire_fichier_reglages(d.fichier);
    if (lecture == dossiers_gardes::Lecture::lu) {
        if (auto lu = lire_reglages(texte))
            d.reglages = std::move(*lu);
        else
            lecture = dossiers_gardes::Lecture::illisible;
    }
    if (lecture == dossiers_gardes::Lecture::illisible)
        d.enregistrement_bloque = !plateforme::mettre_de_cote(d.fichier, "[dossiers-pc]", "réglages illisibles");
    if (d.maison)
        for (const auto& connu : DOSSIERS_CONNUS)
            if (auto p = dossiers_gardes::dossier_utilisateur(connu.cle_xdg, connu.defaut))
                d.proposes.emplace_back(std::string(connu.cle), *p);
    if (!d.reglages.initialise) {
        d.reglages.initialise = true;
        d.reglages.sous_dossiers = true;
        const auto interdits = dossiers_gardes::liste_interdits();
        for (const auto& [cle, chemin] : d.proposes)
            if (dossiers_gardes::verifier_dossier_partage(chemin, interdits) && coquille::utf8_valide(chemin.native()))
                d.reglages.dossiers.push_back(DossierPc{cle, chemin, std::string(nom_par_defaut(cle)), cle, false});
    }
    if (auto e = ecrire_reglages_dossiers_pc(d); !e)
        return std::unexpected(std::move(e.error()));
    return d;
}

std::expected<void, std::string> ecrire_reglages_dossiers_pc(const DonneesDossiersPc& d)
{
    if (d.enregistrement_bloque)
        return std::unexpected(std::string(NOM_FICHIER) + " illisible n'a pas pu être mis de côté");
    auto texte = ecrire_reglages(d.reglages);
    if (!texte)
        return std::unexpected(std::move(texte.error()));
    if (auto r = plateforme::creer_dossiers_prives(d.fichier.parent_path()); !r)
        return std::unexpected(dossiers_gardes::texte_erreur_disque(r.error()));
    if (auto r = plateforme::remplacer_fichier(d.fichier, *texte); !r)
        return std::unexpected(dossiers_gardes::texte_erreur_disque(r.error()));
    return {};
}

std::expected<DonneesDossiersPc, std::string> charger_depuis_dossier_appli()
{
    auto dossier = coquille::dossier_donnees_cadre();
    if (!dossier)
        return std::unexpected("dossier de l'appli introuvable : dossier personnel inconnu");
    return charger_dossiers_pc(*dossier);
}

} // namespace zizuze::dossiers_pc
