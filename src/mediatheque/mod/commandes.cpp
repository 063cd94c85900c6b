#include "mediatheque/mod/commandes.hpp"

#include "cadre/aiguillage.hpp"
#include "cadre/application.hpp"
#include "ecrans/contexte_mediatheque.hpp"
#include "mediatheque/enregistrements/journal.hpp"
#include "mediatheque/mod/vues.hpp"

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
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto ecrans = x.etat<ecrans::Ecrans>();
        if (!ecrans)
            return std::unexpected(ecrans.error());
        auto contexte = ecrans::prelude_mediatheque(**ecrans, x.requete().fenetre);
        if (!contexte)
            return std::unexpected(contexte.error());
        return cadre::ReponseIpc::json(vue(**contexte));
    });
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
