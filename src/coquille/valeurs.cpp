#include "coquille/valeurs.hpp"

#include "coquille/texte.hpp"

namespace zizuze::coquille {

std::optional<std::uint16_t> port_option(const std::optional<std::string_view>& texte)
{
    if (!texte)
        return std::nullopt;
    std::string_view t = *texte;
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    if (t.empty())
        return std::nullopt;
    std::uint32_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
        if (v > 65535)
            return std::nullopt;
    }
    return static_cast<std::uint16_t>(v);
}

std::optional<std::pair<std::string, std::uint32_t>>
mediatheque_texte_200(const std::optional<std::pair<std::string, std::uint32_t>>& valeur)
{
    if (!valeur)
        return std::nullopt;
    return std::pair{texte_propre(valeur->first, 200), valeur->second};
}

} // namespace zizuze::coquille
