// The settings of the PC folders: the view, the page's changes, and adding a folder.
#include <algorithm>

#include "cadre/choix_dossier.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "dossiers_gardes/garde.hpp"
#include "dossiers_pc/chargement.hpp"
#include "dossiers_pc/commandes.hpp"
#include "dossiers_pc/commandes_communes.hpp"
#include "dossiers_pc/erreurs.hpp"
#include "dossiers_pc/noms.hpp"
#include "dossiers_pc/vue.hpp"

namespace zizuze::dossiers_pc {

namespace fs = std::filesystem;

namespace detail {

std::expected<std::shared_ptr<EtatDossiersPc>, std::string> etat_appel(const cadre::Extraction& x)
{
    if (!coquille::exiger_principale(x.requete().fenetre))
        return std::unexpected("fenetre");
    return x.etat<EtatDossiersPc>();
}

Reponse vue_avec_comptes(const cadre::Application& appli, EtatDossiersPc& etat)
{
    using Instantane = std::pair<std::vector<DossierACompter>, bool>;
    auto copie = avec_donnees_dossiers_pc(etat, [](DonneesDossiersPc& d) -> std::expected<Instantane, std::string> {
        Instantane c{{}, d.reglages.sous_dossiers};
        for (const auto& dp : d.reglages.dossiers)
            if (dp.actif)
                c.first.push_back({dp.id, dp.chemin});
        return c;
    });
    if (!copie)
        return std::unexpected(std::move(copie.error()));
    auto comptes = cadre::attendre_bloquant(appli, [c = std::move(*copie)]() -> std::expected<Comptes, std::string> {
        return compter_dossiers_pc(c.first, c.second);
    });
    if (!comptes)
        return std::unexpected(std::move(comptes.error()));
    auto vue = avec_donnees_dossiers_pc(etat, [&](DonneesDossiersPc& d) -> std::expected<nlohmann::json, std::string> {
        return vue_dossiers_pc(d, *comptes);
    });
    if (!vue)
        return std::unexpected(std::move(vue.error()));
    return cadre::ReponseIpc::json(std::move(*vue));
}

} // namespace detail

namespace {

using detail::Reponse;

std::string id_dossier_choisi(const fs::path& canonique)
{
    return "d" + coquille::sha256_hex(canonique.native() + std::to_string(coquille::maintenant_ms())).substr(0, 12);
}

} // namespace

void mfpc_etat(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto e = detail::etat_appel(x);
        if (!e)
            return std::unexpected(std::move(e.error()));
        auto vue = avec_donnees_dossiers_pc(**e, [](DonneesDossiersPc& d) -> std::expected<nlohmann::json, std::string> {
            return vue_dossiers_pc(d, {});
        });
        if (!vue)
            return std::unexpected(std::move(vue.error()));
        return cadre::ReponseIpc::json(std::move(*vue));
    });
}

void mfpc_reglages(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto e = detail::etat_appel(x);
        if (!e)
            return std::unexpected(std::move(e.error()));
        return detail::vue_avec_comptes(x.appli(), **e);
    });
}

void mfpc_enregistrer_reglages(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto p = cadre::lire_parametres(x, cadre::requis<std::vector<std::string>>("actifs"),
                                        cadre::requis<std::vector<std::string>>("retires"),
                                        cadre::requis<bool>("sousDossiers"), detail::ETAT_DOSSIERS_PC);
        if (!p)
            return std::unexpected(std::move(p.error()));
        auto& [actifs, retires, sous_dossiers, e] = *p;
        auto fait = avec_donnees_dossiers_pc(*e, [&](DonneesDossiersPc& d) -> std::expected<bool, std::string> {
            auto& dossiers = d.reglages.dossiers;
            std::erase_if(dossiers, [&](const DossierPc& dp) { return std::ranges::find(retires, dp.id) != retires.end(); });
            for (auto& dp : dossiers)
                dp.actif = std::ranges::find(actifs, dp.id) != actifs.end();
            d.reglages.sous_dossiers = sous_dossiers;
            if (auto r = ecrire_reglages_dossiers_pc(d); !r)
                return std::unexpected(std::move(r.error()));
            return true;
        });
        if (!fait)
            return std::unexpected(std::move(fait.error()));
        return detail::vue_avec_comptes(x.appli(), *e);
    });
}

void mfpc_ajouter(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto p = cadre::lire_parametres(x, cadre::facultatif<std::string>("connu"), detail::ETAT_DOSSIERS_PC);
        if (!p)
            return std::unexpected(std::move(p.error()));
        auto& [connu, e] = *p;
        fs::path chemin;
        std::string nom;
        if (connu) {
            if (std::ranges::none_of(DOSSIERS_CONNUS, [&](const DossierConnu& k) { return k.cle == *connu; }))
                return std::unexpected("connu");
            auto propose = avec_donnees_dossiers_pc(*e, [&](DonneesDossiersPc& d) -> std::expected<fs::path, std::string> {
                for (const auto& [cle, chemin_propose] : d.proposes)
                    if (cle == *connu)
                        return chemin_propose;
                return std::unexpected("introuvable");
            });
            if (!propose)
                return std::unexpected(std::move(propose.error()));
            chemin = std::move(*propose);
            nom = nom_par_defaut(*connu);
        } else {
            auto choisi = cadre::choisir_dossier(x.appli(), "main");
            if (!choisi)
                return std::unexpected(std::move(choisi.error()));
            if (!*choisi)
                return cadre::ReponseIpc::json(nullptr);
            chemin = std::move(**choisi);
            nom = coquille::nom_de_fichier_ou(chemin, "Dossier");
        }
        auto canonique = dossiers_gardes::verifier_dossier_partage(chemin, dossiers_gardes::liste_interdits());
        if (!canonique)
            return std::unexpected(texte_pour_page(canonique.error()));
        // A path that cannot be written as text would make every later save fail: refused first.
        if (!coquille::utf8_valide(canonique->native()))
            return std::unexpected("nom");
        auto fait = avec_donnees_dossiers_pc(*e, [&](DonneesDossiersPc& d) -> std::expected<bool, std::string> {
            auto& dossiers = d.reglages.dossiers;
            auto meme = std::ranges::find_if(dossiers, [&](const DossierPc& dp) {
                const fs::path c = dossiers_gardes::chemin_canonique(dp.chemin);
                return dossiers_gardes::chemin_dans(c, *canonique) && dossiers_gardes::chemin_dans(*canonique, c);
            });
            if (meme != dossiers.end())
                meme->actif = true;
            else
                dossiers.push_back(DossierPc{connu ? *connu : id_dossier_choisi(*canonique), *canonique, nom, connu, true});
            if (auto r = ecrire_reglages_dossiers_pc(d); !r)
                return std::unexpected(std::move(r.error()));
            return true;
        });
        if (!fait)
            return std::unexpected(std::move(fait.error()));
        return detail::vue_avec_comptes(x.appli(), *e);
    });
}

} // namespace zizuze::dossiers_pc
