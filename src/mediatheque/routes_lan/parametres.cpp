#include "mediatheque/routes_lan/parametres.hpp"

#include <limits>

namespace zizuze::mediatheque {

namespace {

bool chiffre(char c) { return c >= '0' && c <= '9'; }
bool lettre(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool caractere_id(char c) { return chiffre(c) || lettre(c) || c == '.'; }

bool fait_de_caracteres_id(std::string_view t)
{
    for (char c : t)
        if (!caractere_id(c))
            return false;
    return true;
}

} // namespace

bool id_media_route_valide(std::string_view id)
{
    return !id.empty() && id.size() <= 64 && fait_de_caracteres_id(id);
}

std::optional<std::string> ecrans_texte_court(std::optional<std::string_view> texte)
{
    if (!texte || texte->size() > 80 || !fait_de_caracteres_id(*texte))
        return std::nullopt;
    return std::string(*texte);
}

std::optional<std::uint64_t> nombre_entier(std::string_view t)
{
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    if (t.empty())
        return std::nullopt;
    std::uint64_t n = 0;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    for (char c : t) {
        if (!chiffre(c))
            return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (n > (max - d) / 10)
            return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

std::optional<std::uint32_t> nombre_entier_32(std::string_view t)
{
    const auto n = nombre_entier(t);
    if (!n || *n > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

std::optional<std::string> langue_dictee(std::optional<std::string_view> t)
{
    if (!t || t->size() != 2)
        return std::nullopt;
    for (char c : *t)
        if (c < 'a' || c > 'z')
            return std::nullopt;
    return std::string(*t);
}

} // namespace zizuze::mediatheque
