#include "musique/partage/actions.hpp"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "musique/partage/dossiers.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::musique::partage {

using nlohmann::json;

std::mutex& verrou_partages()
{
    static auto* const v = new std::mutex; // used by server threads until the very end
    return *v;
}

std::expected<void, std::pair<std::uint16_t, std::string>> action_partage_musique(EtatPartageMusique& etat,
                                                                                  const json& corps)
{
    using Refus = std::pair<std::uint16_t, std::string>;
    std::lock_guard l(verrou_partages());
    const auto compte = lire_partages(etat.fournisseur).compte;
    if (!compte)
        return std::unexpected(Refus{409, "le compte de ce PC n'est pas encore connu : ouvrir ZIZUZE sur le PC"});
    auto liste = lire_partages(etat.fournisseur);
    if (corps.is_object() && corps.contains("retirer")) {
        const auto& id = corps["retirer"];
        if (!id.is_string() || id.get_ref<const std::string&>().size() > 64)
            return std::unexpected(Refus{400, "identifiant invalide"});
        if (!partages_retirer(liste, plateforme::minuscules_ascii(id.get_ref<const std::string&>())))
            return {};
        if (auto r = enregistrer_partages(etat.fournisseur, liste); !r)
            return std::unexpected(Refus{500, r.error()});
        oublier_catalogue_partage(etat);
        return {};
    }
    if (!corps.is_object() || !corps.contains("partage"))
        return std::unexpected(Refus{400, "partage manquant"});
    if (!etat.fournisseur.lire_bibliotheque)
        return std::unexpected(Refus{503, "bibliothèque absente"});
    auto lu = etat.fournisseur.lire_bibliotheque();
    if (!lu)
        return std::unexpected(Refus{503, lu.error()});
    const auto dossiers = lister_dossiers_bibliotheque(lu->first, lu->second, etat.cle);
    auto partage = valider_partage_musique(corps["partage"], dossiers);
    if (!partage)
        return std::unexpected(Refus{400, partage.error()});
    if (auto r = partages_fixer_compte(liste, *compte); !r)
        return std::unexpected(Refus{400, r.error()});
    if (auto r = partages_ajouter(liste, std::move(*partage)); !r)
        return std::unexpected(Refus{400, r.error()});
    if (auto r = enregistrer_partages(etat.fournisseur, liste); !r)
        return std::unexpected(Refus{500, r.error()});
    oublier_catalogue_partage(etat);
    return {};
}

} // namespace zizuze::musique::partage
