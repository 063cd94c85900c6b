// Shared folder commands: ecrans_ajouter_dossier, ecrans_choisir_dossier,
// ecrans_retirer_dossier, and the checks a folder passes before it joins the list.
#include "ecrans/commandes/commandes.hpp"

#include <algorithm>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "cadre/choix_dossier.hpp"
#include "cadre/url.hpp"
#include "coquille/systeme.hpp"
#include "ecrans/commandes/cadre_commun.hpp"
#include "ecrans/extensions.hpp"
#include "ecrans/demarrage.hpp"
#include "ecrans/reglages.hpp"

namespace zizuze::ecrans {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> composants(const fs::path& p)
{
    std::vector<std::string> c;
    for (const auto& x : p)
        if (!x.empty() && x != "/" && x != ".")
            c.push_back(x.string());
    return c;
}

// True when `dedans` lies in `dossier` (component by component, not the same path).
bool sous(const std::vector<std::string>& dedans, const std::vector<std::string>& dossier)
{
    return dedans.size() > dossier.size() && std::equal(dossier.begin(), dossier.end(), dedans.begin());
}

const DossierEcrans* dossier_recevant(const std::vector<DossierEcrans>& dossiers)
{
    if (dossiers.empty())
        return nullptr;
    auto it = std::find_if(dossiers.begin(), dossiers.end(), [](const auto& d) { return d.recoit; });
    return it != dossiers.end() ? &*it : &dossiers.front();
}

std::vector<std::string> noms_des_dossiers(const std::vector<DossierEcrans>& dossiers)
{
    std::vector<std::string> noms;
    for (const auto& d : dossiers)
        noms.push_back(d.nom);
    return noms;
}

void retirer_reglages_dossier(DonneesEcrans& d, const std::string& nom, const char* journal)
{
    for (auto* e : extensions_ecrans())
        if (auto r = e->dossier_retire(d, nom); !r)
            fmt::print(stderr, "écrans : {} : {}\n", journal, r.error());
}

// The dialog step of a folder command: the state's lock is let go while the dialog is
// open, and taken again after it; everything is decided anew then.
struct ChoixDossier {
    PriseEcrans prise;
    std::optional<fs::path> chemin; // none: cancelled
};

template <class Depart>
std::expected<ChoixDossier, std::string> choisir_sans_verrou(cadre::Extraction& x, Depart&& depart_et_refus)
{
    std::optional<fs::path> depart;
    std::shared_ptr<Ecrans> ecrans;
    {
        auto prise = prendre_ecrans(x);
        if (!prise)
            return std::unexpected(prise.error());
        if (auto refus = depart_et_refus(*prise->garde, depart))
            return std::unexpected(*refus);
        ecrans = prise->ecrans;
    }
    auto choix = choisir_dossier_dialogue(x.appli(), x.requete().fenetre, depart);
    if (!choix)
        return std::unexpected(choix.error());
    auto garde = verrouiller_ecrans(*ecrans);
    if (!garde)
        return std::unexpected(garde.error());
    charger_reglages_ecrans(**garde);
    return ChoixDossier{PriseEcrans{std::move(ecrans), std::move(*garde)}, std::move(*choix)};
}

} // namespace

std::optional<std::string> verifier_dossier_partage(const std::vector<DossierEcrans>& dossiers, const fs::path& candidat,
                                                    std::optional<std::size_t> remplace)
{
    if (!remplace && dossiers.size() >= DOSSIERS_MAX)
        return "trop_de_dossiers";
    std::error_code ec;
    const auto canonique = fs::canonical(candidat, ec);
    if (ec || !canonique.is_absolute() || !fs::is_directory(canonique, ec))
        return "introuvable";
    const auto c = composants(canonique);
    for (std::size_t i = 0; i < dossiers.size(); ++i) {
        if (remplace && *remplace == i)
            continue;
        const auto partage = chemin_canonique_ou_tel(dossiers[i].chemin);
        const auto p = composants(partage);
        if (partage.native() == canonique.native() || p == c)
            return "deja_partage";
        if (sous(p, c) || sous(c, p))
            return "imbrique";
    }
    return std::nullopt;
}

std::string ajouter_dossier_ecrans(DonneesEcrans& d, const fs::path& chemin)
{
    auto& dossiers = d.reglages.dossiers;
    DossierEcrans nouveau;
    nouveau.nom = nom_unique_dossier(coquille::nom_du_chemin(chemin), noms_des_dossiers(dossiers));
    nouveau.chemin = chemin;
    nouveau.recoit = dossiers.empty();
    dossiers.push_back(nouveau);
    return nouveau.nom;
}

std::expected<std::optional<fs::path>, std::string>
choisir_dossier_dialogue(const cadre::Application& appli, const std::string& fenetre, const std::optional<fs::path>& depart)
{
    std::string dossier_depart;
    std::error_code ec;
    if (depart && fs::is_directory(*depart, ec))
        dossier_depart = depart->string();
    const auto choisi = cadre::choisir_dossier(appli, fenetre, std::move(dossier_depart));
    if (!choisi)
        return std::unexpected(choisi.error());
    if (!*choisi)
        return std::optional<fs::path>();
    const auto chemin = cadre::chemin_local_choisi(**choisi);
    if (!chemin)
        return std::unexpected(std::string("le dossier choisi n'est pas un chemin local"));
    return std::optional<fs::path>(fs::path(*chemin));
}

void ecrans_ajouter_dossier(cadre::Appel& appel)
{
    commande_ecrans(appel, [](cadre::Extraction& x) -> std::expected<json, std::string> {
        auto enfants = x.optionnel<bool>("enfants");
        if (!enfants)
            return std::unexpected(enfants.error());
        auto choix = choisir_sans_verrou(x, [](DonneesEcrans& d, std::optional<fs::path>& depart) {
            // Spares the user a dialog whose choice could not be kept.
            if (d.reglages.dossiers.size() >= DOSSIERS_MAX)
                return std::optional<std::string>("trop_de_dossiers");
            if (const auto* r = dossier_recevant(d.reglages.dossiers); r && r->chemin.has_parent_path())
                depart = r->chemin.parent_path();
            return std::optional<std::string>();
        });
        if (!choix)
            return std::unexpected(choix.error());
        auto& d = *choix->prise.garde;
        if (!choix->chemin)
            return vue_etat_ecrans(d);
        if (auto refus = verifier_dossier_partage(d.reglages.dossiers, *choix->chemin, std::nullopt))
            return std::unexpected(*refus);
        const auto avant = d.reglages;
        const auto nom = ajouter_dossier_ecrans(d, *choix->chemin);
        d.reglages.actif = true;
        if (auto r = retenir_changement(d, avant, true); !r)
            return std::unexpected(r.error());
        demarrer_serveur_ecrans(d);
        if (enfants->value_or(false)) {
            std::optional<std::expected<void, std::string>> r;
            for (auto* e : extensions_ecrans())
                if (!r)
                    r = e->dossier_enfants(d, nom, coquille::nom_du_pc());
            if (!r)
                r = std::unexpected(std::string("médiathèque absente"));
            if (!*r)
                fmt::print(stderr, "écrans : dossier Enfants non permis : {}\n", r->error());
        }
        return vue_etat_ecrans(d);
    });
}

void ecrans_choisir_dossier(cadre::Appel& appel)
{
    commande_ecrans(appel, [](cadre::Extraction& x) -> std::expected<json, std::string> {
        auto choix = choisir_sans_verrou(x, [](DonneesEcrans& d, std::optional<fs::path>& depart) {
            if (const auto* r = dossier_recevant(d.reglages.dossiers))
                depart = r->chemin;
            return std::optional<std::string>();
        });
        if (!choix)
            return std::unexpected(choix.error());
        auto& d = *choix->prise.garde;
        if (!choix->chemin)
            return vue_etat_ecrans(d);
        auto& dossiers = d.reglages.dossiers;
        const auto avant = d.reglages;
        std::optional<std::size_t> remplace;
        bool meme = false;
        if (auto it = std::find_if(dossiers.begin(), dossiers.end(), [](const auto& f) { return f.recoit; });
            it != dossiers.end()) {
            const auto a = chemin_canonique_ou_tel(it->chemin), b = chemin_canonique_ou_tel(*choix->chemin);
            meme = a.native() == b.native() || composants(a) == composants(b);
            remplace = static_cast<std::size_t>(it - dossiers.begin());
        }
        std::optional<std::string> ancien;
        if (!meme) {
            if (auto refus = verifier_dossier_partage(dossiers, *choix->chemin, remplace))
                return std::unexpected(*refus);
            if (remplace) {
                ancien = dossiers[*remplace].nom;
                dossiers.erase(dossiers.begin() + static_cast<std::ptrdiff_t>(*remplace));
                DossierEcrans nouveau;
                nouveau.nom = nom_unique_dossier(coquille::nom_du_chemin(*choix->chemin), noms_des_dossiers(dossiers));
                nouveau.chemin = *choix->chemin;
                nouveau.recoit = true;
                dossiers.insert(dossiers.begin() + static_cast<std::ptrdiff_t>(*remplace), nouveau);
            } else {
                ajouter_dossier_ecrans(d, *choix->chemin);
            }
        }
        d.reglages.actif = true;
        if (auto r = retenir_changement(d, avant, true); !r)
            return std::unexpected(r.error());
        if (ancien)
            retirer_reglages_dossier(d, *ancien, "réglages du dossier remplacé non oubliés");
        demarrer_serveur_ecrans(d);
        return vue_etat_ecrans(d);
    });
}

void ecrans_retirer_dossier(cadre::Appel& appel)
{
    commande_ecrans(appel, [](cadre::Extraction& x) -> std::expected<json, std::string> {
        auto nom = x.argument<std::string>("nom");
        if (!nom)
            return std::unexpected(nom.error());
        auto prise = prendre_ecrans(x);
        if (!prise)
            return std::unexpected(prise.error());
        auto& d = *prise->garde;
        auto& dossiers = d.reglages.dossiers;
        auto it = dossier_nomme(dossiers, *nom);
        if (!it)
            return std::unexpected(it.error());
        const auto avant = d.reglages;
        dossiers.erase(*it);
        if (dossiers.empty()) {
            d.reglages.actif = false;
        } else {
            auto recoit = std::find_if(dossiers.begin(), dossiers.end(), [](const auto& f) { return f.recoit; });
            if (recoit == dossiers.end())
                recoit = dossiers.begin();
            for (auto i = dossiers.begin(); i != dossiers.end(); ++i)
                i->recoit = i == recoit;
        }
        if (auto r = retenir_changement(d, avant, false); !r)
            return std::unexpected(r.error());
        retirer_reglages_dossier(d, *nom, "réglages du dossier retiré non oubliés");
        demarrer_serveur_ecrans(d);
        return vue_etat_ecrans(d);
    });
}

} // namespace zizuze::ecrans
