#include "mediatheque/mod/commandes.hpp"
#include "mediatheque/mod/reconstruction.hpp"

#include "mediatheque/reperes/manuels.hpp"

#include "cadre/aiguillage.hpp"
#include "cadre/application.hpp"
#include "mediatheque/routes_lan/contexte_ecrans.hpp"
#include "mediatheque/enregistrements/journal.hpp"
#include "mediatheque/mod/vues.hpp"
#include "mediatheque/requetes/corrections.hpp"
#include "mediatheque/travail/fil_travail.hpp"
#include "coquille/systeme.hpp"
#include "outils_media/installation.hpp"

#include <fmt/core.h>

#include <cctype>
#include <nlohmann/json.hpp>

#include <memory>

namespace zizuze::mediatheque {

using Json = nlohmann::json;

namespace {

bool nom_evenement_valide(const std::string& nom)
{
    if (nom.empty())
        return false;
    for (unsigned char c : nom) {
        // Multi-byte UTF-8 characters are letters of other alphabets; the framework checks further.
        if (c >= 0x80 || std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')
            continue;
        return false;
    }
    return true;
}

// Main window only, then the view made from the media context.
template <class F>
void commande_vue(cadre::Appel& appel, F&& vue)
{
    commande_mediatheque(appel, [&](cadre::Extraction&, std::shared_ptr<ContexteMediatheque> c)
                                            -> std::expected<cadre::ReponseIpc, std::string> {
        return cadre::ReponseIpc::json(vue(*c));
    });
}

bool genre_correction_valide(const Json& corps)
{
    if (!corps.is_object())
        return false;
    auto it = corps.find("genre");
    if (it == corps.end() || !it->is_string())
        return false;
    const auto& g = it->get_ref<const std::string&>();
    return g == "film" || g == "serie" || g == "spectacle" || g == "famille" || g == "auto";
}

} // namespace

void page_prevenir(const cadre::Application& appli, const std::string& evenement)
{
    if (!nom_evenement_valide(evenement)) {
        journaliser(fmt::format("médiathèque : page non prévenue : nom d'événement refusé « {} »", evenement));
        return;
    }
    auto fenetre = appli.fenetre("main");
    if (!fenetre) {
        journaliser("médiathèque : page non prévenue : fenêtre principale absente");
        return;
    }
    if (auto r = fenetre->emettre(evenement, nullptr); !r)
        journaliser(fmt::format("médiathèque : page non prévenue : {}", r.error()));
}

void pages_prevenir(ContexteMediatheque& contexte, const std::string& evenement)
{
    std::optional<RappelPages> rappel;
    {
        auto garde = contexte.rappel.verrouiller();
        rappel = *garde;
    }
    if (rappel && *rappel)
        (*rappel)(evenement);
}

void mediatheque_etat(cadre::Appel& appel)
{
    // The page's view: the installation key stays out of it.
    commande_vue(appel, [](ContexteMediatheque& c) { return mediatheque_etat_json(c, AvecCle::non); });
}

void mediatheque_rescanner(cadre::Appel& appel)
{
    commande_mediatheque(appel, [](cadre::Extraction&, std::shared_ptr<ContexteMediatheque> c)
                                 -> std::expected<cadre::ReponseIpc, std::string> {
        fil_travail_lancer(c, coquille::nom_du_pc());
        return cadre::ReponseIpc::json(mediatheque_etat_json(*c, AvecCle::non));
    });
}

void mediatheque_installer_outils(cadre::Appel& appel)
{
    commande_mediatheque(appel, [](cadre::Extraction&, std::shared_ptr<ContexteMediatheque> c)
                                 -> std::expected<cadre::ReponseIpc, std::string> {
        if (c->dossier) {
            auto donnees = *c->dossier;
            outils_installation_lancer(
                c,
                [donnees](const auto& progression) -> std::expected<OutilsFfmpeg, std::string> {
                    return outils_media::outils_installer(donnees, progression);
                },
                coquille::nom_du_pc());
        }
        return cadre::ReponseIpc::json(mediatheque_etat_json(*c, AvecCle::non));
    });
}

void mediatheque_corriger(cadre::Appel& appel)
{
    commande_mediatheque(appel, [](cadre::Extraction& x, std::shared_ptr<ContexteMediatheque> c)
                                 -> std::expected<cadre::ReponseIpc, std::string> {
        auto corps = x.argument<Json>("corps");
        if (!corps)
            return std::unexpected(corps.error());
        if (!genre_correction_valide(*corps))
            return std::unexpected(std::string("genre invalide"));
        const std::string nom_pc = coquille::nom_du_pc();
        auto r = cadre::attendre_bloquant(x.appli(), [c, corps = std::move(*corps), nom_pc]()
                                                         -> std::expected<void, std::string> {
            auto reponse = telephone_corriger(c, corps, nom_pc);
            if (!reponse)
                return std::unexpected(reponse.error().texte);
            // The page's answer shows the correction: the rebuild it started is waited for.
            catalogue_reconstructions_attendre(*c);
            return {};
        });
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(identifications_json(*c));
    });
}

void mediatheque_corriger_reperes(cadre::Appel& appel)
{
    commande_mediatheque(appel, [](cadre::Extraction& x, std::shared_ptr<ContexteMediatheque> c)
                                 -> std::expected<cadre::ReponseIpc, std::string> {
        auto corps = x.argument<Json>("corps");
        if (!corps)
            return std::unexpected(corps.error());
        auto r = mediatheque::reperes::reperes_enregistrer_manuels(*c, *corps, coquille::nom_du_pc());
        if (!r)
            return std::unexpected(r.error().texte);
        return cadre::ReponseIpc::json(reperes_json(*c));
    });
}

void mediatheque_sagas(cadre::Appel& appel)
{
    commande_vue(appel, [](ContexteMediatheque& c) { return sagas_json(c); });
}

void mediatheque_reperes(cadre::Appel& appel)
{
    commande_vue(appel, [](ContexteMediatheque& c) { return reperes_json(c); });
}

void mediatheque_a_verifier(cadre::Appel& appel)
{
    commande_vue(appel, [](ContexteMediatheque& c) { return identifications_json(c); });
}

} // namespace zizuze::mediatheque
