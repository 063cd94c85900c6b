#include "documents/sortes/fenetres.hpp"

#include <fmt/format.h>

#include "cadre/aiguillage.hpp"
#include "cadre/arguments.hpp"
#include "coquille/ipc.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "documents/editeur.hpp"
#include "documents/fermeture_fenetres.hpp"
#include "documents/sortes/descriptions.hpp"
#include "fichiers/emballage.hpp"
#include "fichiers/gardes.hpp"
#include "hors_ligne/recents.hpp"
#include "hors_ligne/sonde.hpp"
#include "ouvreurs/ouvreurs.hpp"

namespace zizuze::documents {

namespace fs = std::filesystem;

std::expected<void, std::string> ouvrir_fenetre_de_sorte(const cadre::Application& appli, const DescriptionSorte& sorte,
                                                         const std::string& id, std::string_view titre,
                                                         const std::string& requete, bool hors_ligne)
{
    const auto& d = sorte;
    std::string page(hors_ligne ? d.page_hors_ligne : d.page_site);
    if (hors_ligne && d.nom_hors_ligne)
        page += "nom=" + coquille::encoder_url(titre) + "&";
    page += requete;
    auto f = ouvrir_fenetre_editeur(appli, std::string(d.prefixe()) + id, page, titre, hors_ligne, false);
    if (!f)
        return std::unexpected(f.error());
    if (f->creee)
        installer_fermeture_document(f->fenetre, sorte);
    return {};
}

void ouvrir_fenetre_plus_tard(const cadre::Application& appli, const DescriptionSorte& sorte, std::string id,
                              std::string titre, std::string requete, std::function<void()> si_echec)
{
    appli.sur_fil_principal([appli, sorte = &sorte, id = std::move(id), titre = std::move(titre),
                             requete = std::move(requete), si_echec = std::move(si_echec)] {
        if (auto r = ouvrir_fenetre_de_sorte(appli, *sorte, id, titre, requete); !r) {
            fmt::print(stderr, "{}{}\n", sorte->echec, r.error());
            if (si_echec)
                si_echec();
        }
    });
}

std::expected<std::string, std::string> id_de_fenetre(const DescriptionSorte& sorte, std::string_view label)
{
    const auto& d = sorte;
    if (!label.starts_with(d.prefixe()))
        return std::unexpected(std::string(d.refus));
    return std::string(label.substr(d.prefixe().size()));
}

std::expected<fs::path, std::string> fichier_de_fenetre(const cadre::Application& appli, const DescriptionSorte& sorte,
                                                        std::string_view label)
{
    const auto& d = sorte;
    auto id = id_de_fenetre(sorte, label);
    if (!id)
        return std::unexpected(id.error());
    auto liens = d.liens(appli);
    if (!liens)
        return std::unexpected(std::string(d.sans_fichier));
    auto g = liens->verrouiller();
    if (g.empoisonne())
        return std::unexpected("poisoned lock: another task failed inside");
    auto it = g->find(*id);
    if (it == g->end())
        return std::unexpected(std::string(d.sans_fichier));
    return it->second;
}

void lier_fichier(const cadre::Application& appli, const DescriptionSorte& sorte, const std::string& id,
                  const fs::path& chemin)
{
    if (auto liens = sorte.liens(appli)) {
        auto g = liens->verrouiller();
        if (!g.empoisonne())
            (*g)[id] = chemin;
    }
}

void delier_fichier(const cadre::Application& appli, const DescriptionSorte& sorte, const std::string& id)
{
    if (auto liens = sorte.liens(appli)) {
        auto g = liens->verrouiller();
        if (!g.empoisonne())
            g->erase(id);
    }
}

std::optional<std::string> fenetre_du_fichier(const cadre::Application& appli, const DescriptionSorte& sorte,
                                              const fs::path& chemin)
{
    const auto& d = sorte;
    std::optional<std::string> trouve;
    if (auto liens = d.liens(appli)) {
        auto g = liens->verrouiller();
        if (!g.empoisonne())
            for (const auto& [id, lie] : *g)
                if (coquille::meme_fichier(lie, chemin)) {
                    trouve = id;
                    break;
                }
    }
    // An id whose window is gone is not reused: its page would not be there to show it.
    if (trouve && appli.fenetre(std::string(d.prefixe()) + *trouve))
        return trouve;
    return std::nullopt;
}

std::string marque_dossier(const fs::path& chemin)
{
    switch (fichiers::etat_ecriture(chemin)) {
    case fichiers::EtatEcriture::garde: return "&tmp=pj";
    case fichiers::EtatEcriture::lecture_seule: return "&tmp=ls";
    default: return {};
    }
}

std::expected<std::string, std::string> ouvrir_fichier_de_sorte(const cadre::Application& appli,
                                                                const DescriptionSorte& sorte,
                                                                const std::filesystem::path& chemin,
                                                                std::string_view suffixe,
                                                                const OuvertureFichier& ouverture)
{
    const auto& d = sorte;
    if (ouverture.verifier)
        if (auto v = ouverture.verifier(chemin); !v)
            return std::unexpected(v.error());
    if (!d.liens(appli))
        return std::unexpected(fmt::format("{}état absent", d.echec));
    const bool hors_ligne = !d.page_hors_ligne.empty() && !hors_ligne::hors_ligne_sonder_si_besoin(appli);
    if (hors_ligne && ouverture.ailleurs_hors_ligne)
        if (auto r = ouverture.ailleurs_hors_ligne(appli, chemin, std::string(suffixe)))
            return std::move(*r);
    std::string id;
    if (auto existant = fenetre_du_fichier(appli, sorte, chemin)) {
        id = *existant;
    } else {
        id = coquille::jeton_hasard().substr(0, 24);
        lier_fichier(appli, sorte, id, chemin);
    }
    std::string requete = "f=" + id;
    if (d.marque_dossier)
        requete += marque_dossier(chemin);
    requete += suffixe;
    if (auto r = ouvrir_fenetre_de_sorte(appli, sorte, id, coquille::nom_de_fichier_ou(chemin, d.titre_par_defaut),
                                         requete, hors_ligne);
        !r) {
        delier_fichier(appli, sorte, id);
        return std::unexpected(std::string(d.echec) + r.error());
    }
    if (d.recents)
        hors_ligne::hors_ligne_retenir_recent(appli, chemin);
    return std::string(d.prefixe()) + id;
}

std::uint32_t ouvrir_fichiers_de_sorte(const cadre::Application& appli, const DescriptionSorte& sorte,
                                       const OuvrirChemin& ouvrir, const std::vector<std::string>& arguments,
                                       std::string_view dossier)
{
    const auto& d = sorte;
    return ouvreurs::ouvrir_chacun(
        d.ouverture, arguments, dossier, [&](const std::string& chemin) { return ouvrir(appli, chemin, ""); },
        d.ignore);
}

void installer_sorte(const DescriptionSorte& sorte, OuvrirChemin ouvrir, Rouvreur rouvreur)
{
    const auto& d = sorte;
    ouvreurs::installer_ouvreur(d.ouverture, [sorte = &sorte, ouvrir](const cadre::Application& appli,
                                                                      const ouvreurs::Arguments& arguments,
                                                                      std::string_view dossier) {
        return ouvrir_fichiers_de_sorte(appli, *sorte, ouvrir, arguments, dossier);
    });
    if (!rouvreur)
        rouvreur = rouvreur_par_chemin(std::move(ouvrir), std::string(d.sans_chemin));
    installer_rouvreur(sorte.identifiant(), std::move(rouvreur));
}

void ouvrir_fenetre_du_site(cadre::Appel& appel, const DescriptionSorte& sorte, bool (*admise)(std::string_view label),
                            std::string_view refus)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto p = cadre::lire_parametres(x, cadre::fenetre_appelante, cadre::requis<std::string>("id"),
                                        cadre::requis<std::string>("titre"));
        if (!p)
            return std::unexpected(p.error());
        auto& [fenetre, id, titre] = *p;
        if (!admise(fenetre.label()))
            return std::unexpected(std::string(refus));
        if (!coquille::id_hex24_valide(id))
            return std::unexpected("identifiant refusé");
        ouvrir_fenetre_plus_tard(x.appli(), sorte, id, titre, "d=" + id);
        return cadre::ReponseIpc::json(nullptr);
    });
}

std::expected<EnvoiDeFenetre, std::string> envoi_de_fenetre(cadre::Extraction& x, const DescriptionSorte& sorte)
{
    auto chemin = fichier_de_fenetre(x.appli(), sorte, x.requete().fenetre);
    if (!chemin)
        return std::unexpected(chemin.error());
    auto octets = coquille::lire_octets_ipc(x.requete().corps);
    if (!octets)
        return std::unexpected(octets.error());
    return EnvoiDeFenetre{std::move(*chemin), std::move(*octets)};
}

void donner_fichier_de_fenetre(
    cadre::Appel& appel, const DescriptionSorte& sorte,
    std::expected<std::vector<std::uint8_t>, std::string> (*lire)(const std::filesystem::path& chemin))
{
    cadre::repondre_avec(appel, [&sorte, lire](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto chemin = fichier_de_fenetre(x.appli(), sorte, x.requete().fenetre);
        if (!chemin)
            return std::unexpected(chemin.error());
        auto octets = lire(*chemin);
        if (!octets)
            return std::unexpected(octets.error());
        const std::string nom = coquille::nom_de_fichier_ou(*chemin, sorte.titre_par_defaut);
        std::vector<std::uint8_t> r;
        r.reserve(4 + nom.size() + octets->size());
        fichiers::ajouter_u32(r, static_cast<std::uint32_t>(nom.size()));
        r.insert(r.end(), nom.begin(), nom.end());
        r.insert(r.end(), octets->begin(), octets->end());
        return cadre::ReponseIpc::brut(std::move(r));
    });
}

void fermer_fenetre_appelante(cadre::Appel& appel, const DescriptionSorte& sorte)
{
    cadre::repondre_avec(appel, [&sorte](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        if (auto id = id_de_fenetre(sorte, x.requete().fenetre); !id)
            return std::unexpected(id.error());
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        if (sorte.diaporamas)
            detruire_diaporamas(x.appli(), fenetre->label());
        if (auto r = fenetre->detruire(); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::documents
