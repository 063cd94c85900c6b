#include "relais/branchement.hpp"

#include <cstdlib>

#include "coquille/relais.hpp"
#include "ecrans/extensions.hpp"
#include "relais/adresse.hpp"
#include "ecrans/http/requete.hpp"
#include "ecrans/reglages.hpp"
#include "musique/partage/catalogue.hpp"
#include "musique/partage/service_lan.hpp"
#include "relais/requete_relais.hpp"

namespace zizuze::relais {

std::optional<ConfigurationRelais> configuration_relais(ecrans::ContexteServeur& c, const std::string& adresse,
                                                        const std::string& installation)
{
    auto musique = musique::partage::musique_servie(c);
    if (!c.cle_billets || !musique)
        return std::nullopt;
    const auto cle = c.cle_billets->lire();
    if (!cle)
        return std::nullopt;
    plateforme::Verrou<std::optional<coquille::Octets>> emplacement(
        std::in_place, coquille::Octets(cle->octets.begin(), cle->octets.end()));
    auto billet = coquille::billet_relais(
        emplacement, [musique] { return musique::partage::lire_partages(musique->fournisseur).compte; }, installation,
        adresse);
    if (!billet)
        return std::nullopt;
    return ConfigurationRelais{std::move(billet->first), std::move(billet->second)};
}

std::string adresse_relais()
{
    if (const char* v = std::getenv("ZIZUZE_MUSIQUE_RELAIS"); v && ecrans::utf8_valide(v) && relais_adresse(v))
        return v;
    return ADRESSE_RELAIS_DEFAUT;
}

namespace {

class ExtensionRelais : public ecrans::Extension {
public:
    std::optional<ecrans::FilExtension> fil(const ecrans::DonneesEcrans& d,
                                            const std::shared_ptr<ecrans::ContexteServeur>& c) override
    {
        const auto& r = d.reglages;
        if (!r.musique || !musique::partage::musique_servie(*c) || !ecrans::installation_valide(r.installation))
            return std::nullopt;
        return ecrans::FilExtension{
            "musique-relais", "musique (relais)", [c, adresse = adresse_relais(), installation = r.installation] {
                EntreesBoucle e;
                e.configuration = [c, adresse, installation] { return configuration_relais(*c, adresse, installation); };
                e.arret = c->arret;
                e.gestionnaire = [c](Tunnel t, const std::string& client) { traiter_requete_relais(c, std::move(t), client); };
                relais_boucle(std::move(e));
            }};
    }
};

} // namespace

void brancher_relais()
{
    // Never destroyed, as the server's registry that points at it.
    static auto* const extension = new ExtensionRelais;
    ecrans::enregistrer_extension(*extension);
}

} // namespace zizuze::relais
