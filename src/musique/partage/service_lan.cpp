#include "musique/partage/service_lan.hpp"

#include <algorithm>
#include <cstdint>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "coquille/systeme.hpp"
#include "ecrans/billets.hpp"
#include "ecrans/extensions.hpp"
#include "ecrans/reglages.hpp"
#include "musique/partage/actions.hpp"
#include "musique/partage/billets.hpp"
#include "musique/partage/routes.hpp"
#include "plateforme/verrou.hpp"
#include "veille/veille.hpp"

namespace zizuze::musique::partage {

namespace {

class ExtensionMusique : public ecrans::Extension {
public:
    // Set by the program's wiring; without it nothing is served (tests that only read states).
    mutable plateforme::Verrou<std::optional<FournisseurMusique>> fournisseur;

    bool branche() const { return fournisseur.verrouiller()->has_value(); }

    void reglages_lus(const ecrans::ReglagesEcrans& r) override
    {
        if (branche())
            veille::veille_musique_regler(r.musiqueEveil);
    }

    std::shared_ptr<ecrans::EtatExtension> demarrer(ecrans::DonneesEcrans& d, const std::vector<ecrans::DossierServi>&,
                                                    const std::string&) override
    {
        if (!d.reglages.musique)
            return nullptr;
        auto& garde = ecrans::etat_extension(d, *this);
        if (!garde) {
            auto f = *fournisseur.verrouiller();
            if (!f)
                return nullptr;
            auto cle = ecrans::cle_musique(d);
            if (!cle) {
                fmt::print(stderr, "écrans : musique non servie : {}\n", cle.error());
                d.erreur = fmt::format("musique non servie : {}", cle.error());
                return nullptr;
            }
            auto etat = std::make_shared<EtatPartageMusique>();
            etat->cle = *cle;
            etat->fournisseur = std::move(*f);
            garde = std::move(etat);
        }
        oublier_catalogue_partage(static_cast<EtatPartageMusique&>(*garde));
        return garde;
    }

    void info(const ecrans::ContexteServeur& c, nlohmann::json& info) const override
    {
        info["musique"] = musique_servie(c) != nullptr;
    }

    void vue_etat(nlohmann::json& vue) const override
    {
        if (branche())
            vue["ecoutes"] = static_cast<std::uint32_t>(std::min<std::uint64_t>(veille::veille_musique_active(), UINT32_MAX));
    }
};

// Never destroyed, as the server's registry that points at it.
ExtensionMusique& extension()
{
    static auto* const e = [] {
        auto* x = new ExtensionMusique;
        ecrans::enregistrer_extension(*x);
        return x;
    }();
    return *e;
}

} // namespace

void brancher_service_lan(FournisseurMusique f)
{
    *extension().fournisseur.verrouiller() = std::move(f);
    ecrans::enregistrer_route({.prefixe = std::string(PREFIXE_MUSIQUE_LAN),
                               .gestionnaire = route_lan_musique,
                               .hors_partage = true,
                               .entete_billet = "x-zizuze-musique",
                               .par_billet = [](ecrans::AppelRoute& a, bool& refus) {
                                   return route_billet_musique(a, refus, std::nullopt);
                               }});
}

std::shared_ptr<EtatPartageMusique> musique_servie(const ecrans::ContexteServeur& c)
{
    return std::static_pointer_cast<EtatPartageMusique>(ecrans::etat_extension(c, extension()));
}

void servir_musique(ecrans::ContexteServeur& c, std::shared_ptr<EtatPartageMusique> etat)
{
    ecrans::poser_etat_extension(c, extension(), std::move(etat));
}

std::shared_ptr<EtatPartageMusique> musique_gardee(ecrans::DonneesEcrans& d)
{
    return std::static_pointer_cast<EtatPartageMusique>(ecrans::etat_extension(d, extension()));
}

ecrans::IssueRoute route_lan_musique(ecrans::AppelRoute& appel)
{
    auto etat = musique_servie(appel.contexte);
    if (!etat)
        return ecrans::reponse_erreur(404, "ce PC ne sert pas sa musique");
    if (!appel.jeton_depot)
        return ecrans::reponse_erreur(403, "réservé aux téléphones");
    if (appel.requete.chemin == "/zizuze/v1/musique/partages")
        return route_partages_musique(appel, *etat);
    return routes_musique(appel, nullptr);
}

ecrans::IssueRoute route_billet_musique(ecrans::AppelRoute& appel, bool& refus, std::optional<std::string> client)
{
    auto& c = appel.contexte;
    auto etat = musique_servie(c);
    if (!etat)
        return ecrans::reponse_erreur(404, "ce PC ne sert pas sa musique");
    std::optional<std::array<std::uint8_t, 32>> cle;
    if (c.cle_billets)
        if (auto k = c.cle_billets->lire())
            cle = k->octets;
    const std::int64_t maintenant =
        c.horloge_murale ? c.horloge_murale() : static_cast<std::int64_t>(coquille::maintenant_s());
    auto acces = lire_jeton_partage_musique(*etat, cle, *appel.requete.entete("x-zizuze-musique"), maintenant,
                                            std::move(client));
    if (auto* statut = std::get_if<std::uint16_t>(&acces)) {
        switch (*statut) {
        case 401:
            refus = true;
            return ecrans::reponse_erreur(401, "billet refusé");
        case 403: return ecrans::reponse_erreur(403, "partage inconnu de ce PC");
        case 498: return ecrans::reponse_erreur(401, "billet à renouveler");
        default: return ecrans::reponse_erreur(503, "bibliothèque illisible");
        }
    }
    return routes_musique(appel, std::get<std::shared_ptr<AccesMusique>>(acces));
}

ecrans::ReponseEcrans route_partages_musique(ecrans::AppelRoute& appel, EtatPartageMusique& musique)
{
    if (appel.requete.methode != "POST")
        return ecrans::reponse_erreur(405, "méthode non prise en charge");
    auto corps = ecrans::lire_corps_json(appel.flux, appel.requete, std::move(appel.debut_corps), 262144);
    if (auto* refus = std::get_if<ecrans::ReponseEcrans>(&corps))
        return std::move(*refus);
    auto r = action_partage_musique(musique, std::get<nlohmann::json>(corps));
    if (!r) {
        if (r.error().first >= 500)
            fmt::print(stderr, "musique (réseau) : partage non écrit : {}\n", r.error().second);
        return ecrans::reponse_erreur(r.error().first, r.error().second);
    }
    return ecrans::reponse_json(200, nlohmann::json{{"ok", true}});
}

} // namespace zizuze::musique::partage
