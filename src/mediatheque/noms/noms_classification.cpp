#include "mediatheque/noms/noms_classification.hpp"

#include "coquille/texte.hpp"
#include "mediatheque/noms/noms.hpp"
#include "caracteres/unicode.hpp"

#include <array>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

namespace zizuze::mediatheque {

namespace {

constexpr std::array<std::pair<std::string_view, std::uint8_t>, 20> formes_fixes{{
    {"0", 0}, {"G", 0}, {"U", 0}, {"R", 16}, {"X", 18}, {"TP", 0}, {"-0", 0}, {"PG", 10},
    {"ALL", 0}, {"TV-Y", 0}, {"TV-G", 0}, {"PG13", 12}, {"TV-Y7", 0}, {"TV-PG", 10},
    {"PG-13", 12}, {"TV-14", 16}, {"NC-17", 18}, {"TV-MA", 18}, {"TOUS PUBLIC", 0}, {"TOUS PUBLICS", 0},
}};

std::optional<std::uint8_t> age_du_nombre(std::uint32_t n)
{
    if (n <= 6)
        return 0;
    if (n <= 10)
        return 10;
    if (n <= 12)
        return 12;
    if (n <= 16)
        return 16;
    if (n <= 21)
        return 18;
    return std::nullopt;
}

} // namespace

std::optional<std::uint8_t> classification_lire(std::string_view texte)
{
    const auto haut = caracteres::majuscules(coquille::rogner(texte));
    if (haut.empty())
        return std::nullopt;

    if (haut.find_first_of("/|") != std::string::npos) {
        std::vector<std::string_view> pieces;
        std::string_view reste = haut;
        for (;;) {
            auto p = reste.find_first_of("/|");
            pieces.push_back(coquille::rogner(reste.substr(0, p)));
            if (p == std::string_view::npos)
                break;
            reste.remove_prefix(p + 1);
        }
        // The French rating decides alone, even when it cannot be read.
        for (auto piece : pieces)
            if (caracteres::nb_caracteres(piece) > 1 && piece.starts_with("FR"))
                return classification_lire(piece);
        for (auto piece : pieces)
            if (auto age = classification_lire(piece))
                return age;
        return std::nullopt;
    }

    std::string_view t = haut;
    if (auto deux_points = t.find(':'); deux_points != std::string_view::npos)
        t = coquille::rogner(t.substr(deux_points + 1));
    while (t.starts_with("RATED"))
        t.remove_prefix(5);
    t = coquille::rogner(t);

    for (auto [forme, age] : formes_fixes)
        if (t == forme)
            return age;

    if (t.find("TOUS") != std::string_view::npos || t.find("ALL AUDIENCES") != std::string_view::npos ||
        t.find("ALLE") != std::string_view::npos)
        return 0;
    const auto chiffres = chiffres_extraire(t);
    if (chiffres.empty())
        return std::nullopt;
    std::uint32_t n = 0;
    auto [fin, erreur] = std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), n);
    if (erreur != std::errc() || fin != chiffres.data() + chiffres.size())
        return std::nullopt;
    return age_du_nombre(n);
}

} // namespace zizuze::mediatheque
