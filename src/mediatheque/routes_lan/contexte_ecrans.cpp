#include "mediatheque/routes_lan/contexte_ecrans.hpp"

#include "coquille/fenetres_reservees.hpp"
#include "ecrans/reglages.hpp"
#include "mediatheque/enregistrements/etat.hpp"
#include "mediatheque/requetes/reglages_dossiers.hpp"
#include "mediatheque/travail/fil_travail.hpp"

namespace zizuze::mediatheque {

namespace {

// The context as the server's data keeps it.
struct ContexteGarde : ecrans::EtatExtension {
    std::shared_ptr<ContexteMediatheque> contexte;
};

class ExtensionMediatheque : public ecrans::Extension {
public:
    plateforme::Verrou<std::function<void(ContexteMediatheque&)>> preparer;

    void serveur_arrete(ecrans::DonneesEcrans& d) override { surveiller(mediatheque_des_ecrans(d), {}, std::string()); }

    std::shared_ptr<ecrans::EtatExtension> demarrer(ecrans::DonneesEcrans& d, const std::vector<ecrans::DossierServi>& servis,
                                                    const std::string& nom_pc) override
    {
        auto service = std::make_shared<ServiceLan>();
        service->mediatheque = mediatheque_des_ecrans(d);
        surveiller(service->mediatheque, servis, nom_pc);
        return service;
    }

    std::optional<std::expected<void, std::string>> dossier_enfants(ecrans::DonneesEcrans& d, const std::string& nom,
                                                                    const std::string& nom_pc) override
    {
        auto m = mediatheque_des_ecrans(d);
        if (!m)
            return std::nullopt;
        return reglage_ajouter_dossier(*m, nom, nom_pc);
    }

    std::expected<void, std::string> dossier_retire(ecrans::DonneesEcrans& d, const std::string& nom) override
    {
        auto m = mediatheque_des_ecrans(d);
        if (!m)
            return {};
        return reglage_retirer_dossier(*m, nom);
    }

private:
    // The library's folder watcher, restarted on the served folders and the PC's name.
    static void surveiller(std::shared_ptr<ContexteMediatheque> m, const std::vector<ecrans::DossierServi>& servis,
                           const std::string& nom_pc)
    {
        std::vector<DossierMediatheque> dossiers;
        for (const auto& d : servis)
            dossiers.push_back({d.nom, d.chemin, d.herite});
        surveillance_lancer(std::move(m), std::move(dossiers), nom_pc);
    }
};

// Never destroyed, as the server's registry that points at it.
ExtensionMediatheque& extension()
{
    static auto* const e = new ExtensionMediatheque;
    return *e;
}

bool& installee()
{
    static bool oui = false;
    return oui;
}

} // namespace

void installer_contexte_ecrans(std::function<void(ContexteMediatheque&)> preparer)
{
    *extension().preparer.verrouiller() = std::move(preparer);
    ecrans::enregistrer_extension(extension());
    installee() = true;
}

ServiceLan* service_lan(const ecrans::ContexteServeur& c)
{
    return static_cast<ServiceLan*>(ecrans::etat_extension(c, extension()).get());
}

void poser_service_lan(ecrans::ContexteServeur& c, std::shared_ptr<ContexteMediatheque> mediatheque)
{
    ecrans::enregistrer_extension(extension());
    auto service = std::make_shared<ServiceLan>();
    service->mediatheque = std::move(mediatheque);
    ecrans::poser_etat_extension(c, extension(), std::move(service));
}

std::shared_ptr<ContexteMediatheque> mediatheque_faite(ecrans::DonneesEcrans& d)
{
    if (!installee())
        return nullptr;
    auto& garde = ecrans::etat_extension(d, extension());
    return garde ? static_cast<ContexteGarde&>(*garde).contexte : nullptr;
}

std::shared_ptr<ContexteMediatheque> mediatheque_des_ecrans(ecrans::DonneesEcrans& d)
{
    if (!installee())
        return nullptr;
    auto& garde = ecrans::etat_extension(d, extension());
    if (!garde) {
        auto g = std::make_shared<ContexteGarde>();
        g->contexte = std::make_shared<ContexteMediatheque>(ecrans::dossier_donnees_ecrans());
        if (auto p = *extension().preparer.verrouiller())
            p(*g->contexte);
        garde = std::move(g);
    }
    return static_cast<ContexteGarde&>(*garde).contexte;
}

std::expected<std::shared_ptr<ContexteMediatheque>, std::string> prelude_mediatheque(ecrans::Ecrans& ecrans,
                                                                                    std::string_view label)
{
    if (auto e = coquille::exiger_principale(label); !e)
        return std::unexpected(e.error());
    auto garde = ecrans::verrouiller_ecrans(ecrans);
    if (!garde)
        return std::unexpected(garde.error());
    ecrans::charger_reglages_ecrans(**garde);
    auto mediatheque = mediatheque_des_ecrans(**garde);
    if (!mediatheque)
        return std::unexpected(std::string("médiathèque absente"));
    return mediatheque;
}

std::expected<std::shared_ptr<ContexteMediatheque>, std::string> prelude_mediatheque(cadre::Extraction& x)
{
    auto ecrans = x.etat<ecrans::Ecrans>();
    if (!ecrans)
        return std::unexpected(ecrans.error());
    return prelude_mediatheque(**ecrans, x.requete().fenetre);
}

} // namespace zizuze::mediatheque
