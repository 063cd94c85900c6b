#include "relais/branchement.hpp"

#include "coquille/relais.hpp"
#include "musique/partage/catalogue.hpp"
#include "relais/requete_relais.hpp"

namespace zizuze::relais {

std::optional<ConfigurationRelais> configuration_relais(ecrans::ContexteServeur& c, const std::string& adresse,
                                                        const std::string& installation)
{
    if (!c.cle_billets || !c.musique)
        return std::nullopt;
    const auto cle = c.cle_billets->lire();
    if (!cle)
        return std::nullopt;
    plateforme::Verrou<std::optional<coquille::Octets>> emplacement(
        std::in_place, coquille::Octets(cle->octets.begin(), cle->octets.end()));
    auto musique = c.musique;
    auto billet = coquille::billet_relais(
        emplacement, [musique] { return musique::partage::lire_partages(musique->fournisseur).compte; }, installation,
        adresse);
    if (!billet)
        return std::nullopt;
    return ConfigurationRelais{std::move(billet->first), std::move(billet->second)};
}

void brancher_relais()
{
    ecrans::crochets_ecrans().relais_boucle = [](const std::string& adresse, const std::string& installation,
                                         std::shared_ptr<ecrans::ContexteServeur> c, std::shared_ptr<std::atomic<bool>> arret) {
        EntreesBoucle e;
        e.configuration = [c, adresse, installation] { return configuration_relais(*c, adresse, installation); };
        e.arret = std::move(arret);
        e.gestionnaire = [c](Tunnel t, const std::string& client) { traiter_requete_relais(c, std::move(t), client); };
        relais_boucle(std::move(e));
    };
}

} // namespace zizuze::relais
