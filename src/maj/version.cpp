#include "maj/version.hpp"

#include <charconv>

#include <fmt/format.h>

#include "configuration/configuration.hpp"
#include "coquille/texte.hpp"

namespace zizuze::maj {

std::optional<Version> maj_lire_version(std::string_view texte)
{
    texte = coquille::rogner(texte);
    while (!texte.empty() && texte.front() == 'v')
        texte.remove_prefix(1);
    texte = texte.substr(0, texte.find_first_of("-+"));
    Version v{};
    for (int i = 0; i < 3; ++i) {
        auto fin = texte.find('.');
        if ((i < 2) != (fin != std::string_view::npos))
            return std::nullopt;
        auto piece = texte.substr(0, fin);
        if (!piece.empty() && piece.front() == '+')
            piece.remove_prefix(1);
        if (piece.empty() || piece.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        auto [p, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v[i]);
        if (ec != std::errc() || p != piece.data() + piece.size())
            return std::nullopt;
        texte = i < 2 ? texte.substr(fin + 1) : std::string_view();
    }
    return v;
}

std::optional<std::string> maj_nom_archive(std::string_view version)
{
    auto v = maj_lire_version(version);
    if (!v)
        return std::nullopt;
    return fmt::format("{}-{}.{}.{}.app.tar.gz", configuration::NOM_PRODUIT, (*v)[0], (*v)[1], (*v)[2]);
}

bool maj_plus_recente(std::string_view version)
{
    auto v = maj_lire_version(version);
    auto a = maj_lire_version(version_appli());
    return v && a && *v > *a;
}

std::string_view version_appli()
{
    return configuration::VERSION;
}

} // namespace zizuze::maj
