#include "permissions/commandes.hpp"

#include "cadre/aiguillage.hpp"
#include "permissions/permissions.hpp"

namespace zizuze::permissions {

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

// The check of the Mac commands, with the kind read from `quoi`.
std::expected<std::string, std::string> verifier_quoi(cadre::Extraction& x, bool windows)
{
    auto quoi = x.argument<std::string>("quoi");
    if (!quoi)
        return std::unexpected(quoi.error());
    auto v = windows ? permissions_windows_verifier_demande(x.requete().fenetre, *quoi)
                     : permissions_mac_verifier_demande(x.requete().fenetre, *quoi);
    if (!v)
        return std::unexpected(v.error());
    return *quoi;
}

} // namespace

void permissions_mac_etat(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        if (auto v = permissions_mac_verifier_demande(x.requete().fenetre, "micro"); !v)
            return std::unexpected(v.error());
        // Keys in this order.
        std::string texte = "{\"mac\":true";
        for (const char* quoi : {"micro", "camera", "ecran", "accessibilite"})
            texte += std::string(",\"") + quoi + "\":\"" + etat_permission_mac(quoi) + "\"";
        texte += "}";
        return cadre::ReponseIpc::json_ecrit(std::move(texte));
    });
}

void permissions_mac_demander(cadre::Appel& appel)
{
    // Linux shows no request: the answer is what the session allows now.
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto quoi = verifier_quoi(x, false);
        if (!quoi)
            return std::unexpected(quoi.error());
        return cadre::ReponseIpc::json(etat_permission_mac(*quoi));
    });
}

void permissions_mac_reglages(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto quoi = verifier_quoi(x, false);
        if (!quoi)
            return std::unexpected(quoi.error());
        if (!ouvrir_reglages(*quoi))
            return std::unexpected("Réglages Système introuvable");
        return cadre::ReponseIpc::json(nullptr);
    });
}

void permissions_windows_etat(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        if (auto v = permissions_windows_verifier_demande(x.requete().fenetre, "micro"); !v)
            return std::unexpected(v.error());
        return cadre::ReponseIpc::json_ecrit(
            R"({"windows":false,"micro":"non_applicable","camera":"non_applicable","micros":-1})");
    });
}

void permissions_windows_reglages(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto quoi = verifier_quoi(x, true);
        if (!quoi)
            return std::unexpected(quoi.error());
        return std::unexpected("réservé à Windows");
    });
}

} // namespace zizuze::permissions
