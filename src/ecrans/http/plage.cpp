#include "ecrans/http/plage.hpp"

#include <algorithm>

#include "ecrans/http/requete.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::ecrans {

ResultatPlage ecrans_plage(std::optional<std::string_view> valeur, std::uint64_t taille)
{
    if (!valeur)
        return SansPlage{};
    auto v = plateforme::rogner_ascii(*valeur);
    if (!v.starts_with("bytes=") || v.find(',') != std::string_view::npos)
        return SansPlage{};
    v.remove_prefix(6);
    const auto tiret = v.find('-');
    if (tiret == std::string_view::npos)
        return SansPlage{};
    const auto a = plateforme::rogner_ascii(v.substr(0, tiret));
    const auto b = plateforme::rogner_ascii(v.substr(tiret + 1));
    if (!a.empty()) {
        const auto debut = plateforme::lire_decimal(a);
        if (!debut)
            return SansPlage{};
        if (*debut >= taille)
            return PlageInvalide{};
        std::uint64_t fin = taille - 1;
        if (!b.empty()) {
            const auto f = plateforme::lire_decimal(b);
            if (!f || *f < *debut)
                return SansPlage{};
            fin = std::min(*f, taille - 1);
        }
        return PlageOctets{*debut, fin};
    }
    if (b.empty())
        return SansPlage{};
    const auto n = plateforme::lire_decimal(b);
    if (!n)
        return SansPlage{};
    if (*n == 0 || taille == 0)
        return PlageInvalide{};
    return PlageOctets{*n >= taille ? 0 : taille - *n, taille - 1};
}
} // namespace zizuze::ecrans
