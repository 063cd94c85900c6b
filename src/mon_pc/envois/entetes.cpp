#include "mon_pc/envois/entetes.hpp"

#include <limits>

namespace zizuze::mon_pc {

std::optional<std::uint64_t> lire_debut(std::string_view texte)
{
    if (!texte.empty() && texte.front() == '+')
        texte.remove_prefix(1);
    if (texte.empty())
        return std::nullopt;
    std::uint64_t n = 0;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    for (char c : texte) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto chiffre = static_cast<std::uint64_t>(c - '0');
        if (n > (max - chiffre) / 10)
            return std::nullopt;
        n = n * 10 + chiffre;
    }
    return n;
}

} // namespace zizuze::mon_pc
