#include "agenda/deconnexion.hpp"

#include <optional>

#include "agenda/coffre.hpp"
#include "agenda/reglages.hpp"
#include "agenda/requetes.hpp"

namespace zizuze::agenda {

std::expected<void, std::string> agenda_deconnecter(EtatAgenda& etat, const std::string& utilisateur,
                                                    const std::string& id)
{
    std::optional<Compte> retire;
    auto r = changer_coffre(etat, [&](std::vector<Compte>& comptes) -> std::expected<void, std::string> {
        auto it = std::find_if(comptes.begin(), comptes.end(),
                               [&](const Compte& c) { return c.utilisateur == utilisateur && c.id == id; });
        if (it != comptes.end()) {
            retire = *it;
            comptes.erase(it);
        }
        return {};
    });
    if (!r)
        return r;
    // The tokens left the vault before the revocation leaves the computer.
    if (retire && retire->fournisseur == "google") {
        const std::string& jeton = retire->renouvellement ? *retire->renouvellement : retire->acces;
        if (!jeton.empty())
            revoquer_jeton(reglages_agenda().google_revocation + "/revoke", jeton);
    }
    return {};
}

} // namespace zizuze::agenda
