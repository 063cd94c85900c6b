#include "agenda/commandes.hpp"

#include <nlohmann/json.hpp>

#include "agenda/coffre.hpp"
#include "agenda/connexion.hpp"
#include "agenda/deconnexion.hpp"
#include "agenda/ics.hpp"
#include "agenda/lecture.hpp"
#include "agenda/reglages.hpp"
#include "cadre/aiguillage.hpp"

namespace zizuze::agenda {

namespace {

using json = nlohmann::json;
using Resultat = std::expected<cadre::ReponseIpc, std::string>;

// The arguments, the calling window's check, then the user's check, before anything else.
template <class F>
void commande(cadre::Appel& appel, std::initializer_list<const char*> textes, bool avec_utilisateur, F&& corps)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        std::vector<std::string> args;
        for (const char* cle : textes) {
            auto v = x.argument<std::string>(cle);
            if (!v)
                return std::unexpected(v.error());
            args.push_back(std::move(*v));
        }
        auto etat = x.etat<EtatAgenda>();
        if (!etat)
            return std::unexpected(etat.error());
        if (auto f = agenda_verifier_fenetre(x.requete().fenetre); !f)
            return std::unexpected(f.error());
        if (avec_utilisateur)
            if (auto u = agenda_verifier_utilisateur(args.at(0)); !u)
                return std::unexpected(u.error());
        return corps(x, **etat, args);
    });
}

Resultat en_json(std::expected<json, std::string> r)
{
    if (!r)
        return std::unexpected(r.error());
    return cadre::ReponseIpc::json(std::move(*r));
}

Resultat nul(std::expected<void, std::string> r)
{
    if (!r)
        return std::unexpected(r.error());
    return cadre::ReponseIpc::json(nullptr);
}

} // namespace

void agenda_etat(cadre::Appel& appel)
{
    commande(appel, {"utilisateur"}, true, [](cadre::Extraction&, EtatAgenda& etat, const auto& a) -> Resultat {
        json comptes = json::array();
        {
            auto garde = etat.coffre.verrouiller();
            if (garde.empoisonne())
                return std::unexpected("coffre_indisponible");
            // An unreadable vault shows as an empty list.
            for (const auto& c : agenda_lire_coffre().value_or(std::vector<Compte>{}))
                if (c.utilisateur == a[0])
                    comptes.push_back(agenda_vue_compte(c));
        }
        return cadre::ReponseIpc::json(
            json{{"comptes", std::move(comptes)}, {"google", google_propose()}, {"ics", true}, {"microsoft", microsoft_propose()}});
    });
}

void agenda_connecter(cadre::Appel& appel)
{
    commande(appel, {"utilisateur", "fournisseur"}, true, [](cadre::Extraction& x, EtatAgenda& etat, const auto& a) {
        cadre::Application appli = x.appli();
        return en_json(agenda::agenda_connecter(etat, a[0], a[1], [appli](const std::string& adresse) {
            return appli.ouvrir_dehors(adresse);
        }));
    });
}

void agenda_annuler(cadre::Appel& appel)
{
    commande(appel, {}, false,
             [](cadre::Extraction&, EtatAgenda& etat, const auto&) { return nul(agenda::agenda_annuler(etat)); });
}

void agenda_lire(cadre::Appel& appel)
{
    commande(appel, {"utilisateur", "compte", "url"}, true, [](cadre::Extraction&, EtatAgenda& etat, const auto& a) {
        return en_json(agenda::agenda_lire(etat, a[0], a[1], a[2]));
    });
}

void agenda_ics_ajouter(cadre::Appel& appel)
{
    commande(appel, {"utilisateur", "url"}, true, [](cadre::Extraction&, EtatAgenda& etat, const auto& a) {
        return en_json(ics_ajouter(etat, a[0], a[1]));
    });
}

void agenda_ics_lire(cadre::Appel& appel)
{
    commande(appel, {"utilisateur", "compte"}, true, [](cadre::Extraction&, EtatAgenda& etat, const auto& a) -> Resultat {
        auto t = ics_lire(etat, a[0], a[1]);
        if (!t)
            return std::unexpected(t.error());
        return cadre::ReponseIpc::json(std::move(*t));
    });
}

void agenda_deconnecter(cadre::Appel& appel)
{
    commande(appel, {"utilisateur", "compte"}, true, [](cadre::Extraction&, EtatAgenda& etat, const auto& a) {
        return nul(agenda::agenda_deconnecter(etat, a[0], a[1]));
    });
}

} // namespace zizuze::agenda
