#include "cle_e2e/commandes.hpp"

#include "cadre/aiguillage.hpp"
#include "coquille/fenetres_reservees.hpp"
#include "coquille/texte.hpp"
#include "trousseau/secrets.hpp"

namespace zizuze::cle_e2e {

std::expected<std::optional<std::string>, std::string> cle_e2e(const std::string& compte,
                                                               const std::optional<std::string>& valeur)
{
    if (!coquille::identifiant_hex_valide(compte))
        return std::unexpected("compte invalide");
    if (!valeur) {
        auto lu = trousseau::secret_lire(SERVICE_E2E, compte);
        if (!lu)
            return std::unexpected(lu.error());
        if (*lu && !coquille::utf8_valide(**lu))
            return std::unexpected("copie de la clé abîmée");
        return *lu;
    }
    if (valeur->empty() || valeur->size() > TAILLE_MAX_CLE)
        return std::unexpected("copie de la clé : taille invalide");
    if (auto r = trousseau::secret_ecrire(SERVICE_E2E, compte, *valeur, "ZIZUZE : clé de bout en bout"); !r)
        return std::unexpected(r.error());
    return std::nullopt;
}

void cle_e2e_coffre(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto compte = x.argument<std::string>("compte");
        if (!compte)
            return std::unexpected(compte.error());
        auto valeur = x.optionnel<std::string>("valeur");
        if (!valeur)
            return std::unexpected(valeur.error());
        // The key is the user's: no other window than the main one reads or replaces it.
        if (auto p = coquille::exiger_principale(x.requete().fenetre); !p)
            return std::unexpected(p.error());
        auto r = cle_e2e(*compte, *valeur);
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(*r ? nlohmann::json(**r) : nlohmann::json(nullptr));
    });
}

} // namespace zizuze::cle_e2e
