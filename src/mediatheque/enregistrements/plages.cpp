#include "mediatheque/enregistrements/plages.hpp"

#include <charconv>
#include <fmt/format.h>

#include "plateforme/ascii.hpp"

namespace zizuze::mediatheque {

namespace {

bool numero(std::string_view s, std::uint32_t& n)
{
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    return r.ec == std::errc{} && r.ptr == s.data() + s.size();
}

} // namespace

std::expected<std::vector<Plage>, std::string> plages_lire(std::string_view texte, std::uint32_t maximum)
{
    std::vector<Plage> plages;
    std::size_t debut = 0;
    while (debut <= texte.size()) {
        std::size_t virgule = texte.find(',', debut);
        if (virgule == std::string_view::npos)
            virgule = texte.size();
        const std::string_view item = plateforme::rogner_ascii(texte.substr(debut, virgule - debut));
        debut = virgule + 1;
        if (item.empty())
            continue;
        Plage p;
        const std::size_t tiret = item.find('-');
        const bool lu = tiret == std::string_view::npos
                            ? numero(item, p.first) && (p.second = p.first, true)
                            : numero(item.substr(0, tiret), p.first) && numero(item.substr(tiret + 1), p.second);
        if (!lu)
            return std::unexpected(fmt::format("plage illisible : {}", item));
        if (p.first == 0 || p.first > p.second || p.second > maximum)
            return std::unexpected(fmt::format("plage hors limites : {}", item));
        if (!plages.empty() && p.first <= plages.back().second)
            return std::unexpected(fmt::format("plages pas croissantes : {}", item));
        plages.push_back(p);
    }
    return plages;
}

} // namespace zizuze::mediatheque
