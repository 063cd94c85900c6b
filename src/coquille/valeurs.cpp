#include "coquille/valeurs.hpp"

#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::coquille {

std::optional<std::uint16_t> port_option(const std::optional<std::string_view>& texte)
{
    if (!texte)
        return std::nullopt;
    auto v = plateforme::lire_decimal(*texte);
    if (!v || *v > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(*v);
}

std::optional<std::pair<std::string, std::uint32_t>>
mediatheque_texte_200(const std::optional<std::pair<std::string, std::uint32_t>>& valeur)
{
    if (!valeur)
        return std::nullopt;
    return std::pair{texte_propre(valeur->first, 200), valeur->second};
}

} // namespace zizuze::coquille
