#include "partage/autorisations.hpp"

#include <algorithm>

namespace zizuze::partage {

namespace {

using namespace std::chrono_literals;

constexpr auto AGE_MAX = 21600s;
constexpr auto SILENCE_MAX = 30s;

// A creation time after now counts as age 0.
bool pas_trop_vieille(const AutorisationPartage& a, Monotone::time_point maintenant)
{
    return a.cree >= maintenant || maintenant - a.cree <= AGE_MAX;
}

} // namespace

plateforme::Verrou<std::vector<AutorisationPartage>>& autorisations_partage()
{
    static plateforme::Verrou<std::vector<AutorisationPartage>> liste;
    return liste;
}

std::optional<AutorisationPartage> autorisation_valide(std::string_view jeton, bool zone_controlee,
                                                       Monotone::time_point maintenant)
{
    if (jeton.size() != 32)
        return std::nullopt;
    auto liste = autorisations_partage().verrouiller();
    for (const auto& a : *liste) {
        if (a.jeton != jeton || !pas_trop_vieille(a, maintenant))
            continue;
        bool vivante = a.signe_de_vie >= maintenant || maintenant - a.signe_de_vie <= SILENCE_MAX;
        if (a.active || zone_controlee || vivante)
            return a;
    }
    return std::nullopt;
}

void rafraichir_autorisations(Monotone::time_point debut, Monotone::time_point maintenant)
{
    auto liste = autorisations_partage().verrouiller();
    for (auto& a : *liste)
        if (!a.active && a.signe_de_vie >= debut && pas_trop_vieille(a, maintenant))
            a.signe_de_vie = maintenant;
}

void retirer_autorisations(std::string_view jeton)
{
    auto liste = autorisations_partage().verrouiller();
    std::erase_if(*liste, [&](const AutorisationPartage& a) { return a.jeton == jeton; });
}

} // namespace zizuze::partage
