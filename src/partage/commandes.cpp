#include "partage/commandes.hpp"

#include "cadre/application.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "partage/autorisations.hpp"
#include "partage/choix.hpp"

#include <nlohmann/json.hpp>

namespace zizuze::partage {

using json = nlohmann::json;
using Resultat = std::expected<cadre::ReponseIpc, std::string>;

namespace {

constexpr const char* LABEL_SELECTEUR = "partage-choix";

std::expected<void, std::string> exiger_selecteur(const cadre::Extraction& x)
{
    if (x.requete().fenetre != LABEL_SELECTEUR)
        return std::unexpected(std::string("réservé au sélecteur"));
    return {};
}

} // namespace

void partage_capacites(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        if (auto p = coquille::exiger_principale(x.requete().fenetre); !p)
            return std::unexpected(p.error());
        return cadre::ReponseIpc::json(json{{"choixNatif", false}, {"fenetres", false}, {"son", false}});
    });
}

void partage_choisir(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto options = x.argument<json>("options");
        if (!options)
            return std::unexpected(options.error());
        if (auto p = coquille::exiger_principale(x.requete().fenetre); !p)
            return std::unexpected(p.error());
        return std::unexpected(std::string("sélecteur ZIZUZE : Windows seulement"));
    });
}

void partage_sources(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        if (auto s = exiger_selecteur(x); !s)
            return std::unexpected(s.error());
        json options;
        {
            auto c = choix_partage().verrouiller();
            if (!*c)
                return std::unexpected(std::string("aucun choix en attente"));
            options = (*c)->options;
        }
        json sources;
        try {
            sources = x.appli().runtime().bloquant([] { return lister_sources(); }).get();
        } catch (const std::exception& e) {
            return std::unexpected(std::string("liste interrompue : ") + e.what());
        }
        {
            auto c = choix_partage().verrouiller();
            if (*c)
                (*c)->sources = sources;
        }
        return cadre::ReponseIpc::json(json{{"options", std::move(options)}, {"sources", std::move(sources)}});
    });
}

void partage_repondre(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto choix = x.argument<json>("choix");
        if (!choix)
            return std::unexpected(choix.error());
        if (auto s = exiger_selecteur(x); !s)
            return std::unexpected(s.error());
        // The answer is not handed on: nothing here could use the chosen source.
        (void)liberer_choix();
        return cadre::ReponseIpc::json(nullptr);
    });
}

void partage_fermer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        if (auto p = coquille::exiger_principale(x.requete().fenetre); !p)
            return std::unexpected(p.error());
        (void)liberer_choix();
        if (auto f = x.appli().fenetre(LABEL_SELECTEUR))
            (void)f->fermer();
        return cadre::ReponseIpc::json(nullptr);
    });
}

void partage_terminer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto jeton = x.argument<std::string>("jeton");
        if (!jeton)
            return std::unexpected(jeton.error());
        if (auto p = coquille::exiger_principale(x.requete().fenetre); !p)
            return std::unexpected(p.error());
        retirer_autorisations(*jeton);
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::partage
