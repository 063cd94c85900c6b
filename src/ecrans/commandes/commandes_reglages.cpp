// Status and settings commands: ecrans_etat, ecrans_regler, ecrans_cle_billets,
// ecrans_nouvelles_cles, ecrans_recevoir_ici.
#include "ecrans/commandes/commandes.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "coquille/fenetres_reservees.hpp"
#include "coquille/systeme.hpp"
#include "ecrans/billets.hpp"
#include "ecrans/certificat.hpp"
#include "ecrans/commandes/cadre_commun.hpp"
#include "ecrans/demarrage.hpp"
#include "ecrans/extensions.hpp"
#include "ecrans/reglages.hpp"

namespace zizuze::ecrans {

using nlohmann::json;

namespace {

constexpr std::int64_t RESTE_AVANT_RENOUVELLEMENT_S = 2592000; // 30 days
constexpr std::int64_t VIE_CLE_PRECEDENTE_S = 46800;           // the longest life of a ticket

std::int64_t maintenant()
{
    return static_cast<std::int64_t>(coquille::maintenant_s());
}

} // namespace

std::expected<PriseEcrans, std::string> prendre_ecrans(cadre::Extraction& x)
{
    if (auto e = coquille::exiger_principale(x.requete().fenetre); !e)
        return std::unexpected(e.error());
    auto ecrans = x.etat<Ecrans>();
    if (!ecrans)
        return std::unexpected(ecrans.error());
    auto garde = verrouiller_ecrans(**ecrans);
    if (!garde)
        return std::unexpected(garde.error());
    charger_reglages_ecrans(**garde);
    return PriseEcrans{std::move(*ecrans), std::move(*garde)};
}

std::expected<void, std::string> retenir_changement(DonneesEcrans& d, const ReglagesEcrans& avant, bool completer)
{
    if (completer) {
        if (auto r = completer_cles_ecrans(d); !r) {
            d.reglages = avant;
            return r;
        }
    }
    if (auto r = enregistrer_reglages_ecrans(d); !r) {
        d.reglages = avant;
        return r;
    }
    return {};
}

std::expected<std::vector<DossierEcrans>::iterator, std::string> dossier_nomme(std::vector<DossierEcrans>& dossiers,
                                                                               std::string_view nom)
{
    auto it = std::find_if(dossiers.begin(), dossiers.end(), [&](const auto& f) { return f.nom == nom; });
    if (it == dossiers.end())
        return std::unexpected(std::string("introuvable"));
    return it;
}

void ecrans_etat(cadre::Appel& appel)
{
    commande_ecrans(appel, [](cadre::Extraction& x) -> std::expected<json, std::string> {
        auto prise = prendre_ecrans(x);
        if (!prise)
            return std::unexpected(prise.error());
        auto& d = *prise->garde;
        // A certificate that ends within 30 days is replaced by a restart.
        if (d.serveur && (!d.certificat || d.certificat->expire - maintenant() < RESTE_AVANT_RENOUVELLEMENT_S))
            demarrer_serveur_ecrans(d);
        return vue_etat_ecrans(d);
    });
}

void ecrans_regler(cadre::Appel& appel)
{
    commande_ecrans(appel, [](cadre::Extraction& x) -> std::expected<json, std::string> {
        auto actif = x.optionnel<bool>("actif");
        auto depot = x.optionnel<bool>("depot");
        auto musique = x.optionnel<bool>("musique");
        auto eveil = x.optionnel<bool>("musiqueEveil");
        for (const auto* a : {&actif, &depot, &musique, &eveil})
            if (!*a)
                return std::unexpected(a->error());
        auto prise = prendre_ecrans(x);
        if (!prise)
            return std::unexpected(prise.error());
        auto& d = *prise->garde;
        const auto avant = d.reglages;
        if (*actif)
            d.reglages.actif = **actif;
        if (*depot)
            d.reglages.depot = **depot;
        if (*musique)
            d.reglages.musique = **musique;
        if (*eveil)
            d.reglages.musiqueEveil = **eveil;
        const bool eveil_seul = eveil->has_value() && !actif->has_value() && !depot->has_value() && !musique->has_value();
        const bool completer = !eveil_seul && (d.reglages.actif || d.reglages.musique);
        if (auto r = retenir_changement(d, avant, completer); !r)
            return std::unexpected(r.error());
        if (eveil->has_value())
            for (auto* e : extensions_ecrans())
                e->reglages_lus(d.reglages);
        if (!eveil_seul)
            demarrer_serveur_ecrans(d);
        return vue_etat_ecrans(d);
    });
}

void ecrans_cle_billets(cadre::Appel& appel)
{
    commande_ecrans(appel, [](cadre::Extraction& x) -> std::expected<json, std::string> {
        auto cle = x.argument<std::string>("cle");
        if (!cle)
            return std::unexpected(cle.error());
        auto precedente = x.optionnel<std::string>("precedente");
        if (!precedente)
            return std::unexpected(precedente.error());
        if (auto e = coquille::exiger_principale(x.requete().fenetre); !e)
            return std::unexpected(e.error());
        const auto octets = cle_stockee(*cle);
        if (!octets)
            return std::unexpected(std::string("clé des billets invalide"));
        std::optional<CleBillets> ancienne;
        if (*precedente && !(*precedente)->empty() && **precedente != *cle) {
            const auto o = cle_stockee(**precedente);
            if (!o)
                return std::unexpected(std::string("ancienne clé des billets invalide"));
            ancienne = CleBillets{*o, maintenant() + VIE_CLE_PRECEDENTE_S};
        }
        auto prise = prendre_ecrans(x);
        if (!prise)
            return std::unexpected(prise.error());
        auto& d = *prise->garde;
        if (d.reglages.cleBillets != *cle) {
            const auto avant = d.reglages;
            d.reglages.cleBillets = *cle;
            if (auto r = retenir_changement(d, avant, false); !r)
                return std::unexpected(r.error());
        }
        // Request handlers read the holders at each request: no restart.
        d.cle_billets->ecrire(CleBillets{*octets, 0});
        d.cle_billets_precedente->ecrire(ancienne);
        return json{{"ok", true}};
    });
}

void ecrans_nouvelles_cles(cadre::Appel& appel)
{
    commande_ecrans(appel, [](cadre::Extraction& x) -> std::expected<json, std::string> {
        auto prise = prendre_ecrans(x);
        if (!prise)
            return std::unexpected(prise.error());
        auto& d = *prise->garde;
        const auto avant = d.reglages;
        if (auto r = nouveaux_jetons_ecrans(d); !r) {
            d.reglages = avant;
            return std::unexpected(r.error());
        }
        if (auto r = completer_cles_ecrans(d); !r) {
            d.reglages = avant;
            return std::unexpected(r.error());
        }
        // A new certificate whatever the stored one's time left; the restart makes its own
        // TLS configuration from it.
        if (auto r = certificat_ecrans(d, true, maintenant()); !r) {
            d.reglages = avant;
            return std::unexpected(r.error());
        }
        if (auto r = retenir_changement(d, avant, false); !r)
            return std::unexpected(r.error());
        demarrer_serveur_ecrans(d);
        return vue_etat_ecrans(d);
    });
}

void ecrans_recevoir_ici(cadre::Appel& appel)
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
        if (auto it = dossier_nomme(dossiers, *nom); !it)
            return std::unexpected(it.error());
        const auto avant = d.reglages;
        for (auto& f : dossiers)
            f.recoit = f.nom == *nom;
        if (auto r = retenir_changement(d, avant, false); !r)
            return std::unexpected(r.error());
        demarrer_serveur_ecrans(d);
        return vue_etat_ecrans(d);
    });
}

} // namespace zizuze::ecrans
