#include "mediatheque/sous_titres/temps_srt.hpp"

#include "coquille/texte.hpp"

#include <fmt/core.h>

#include <vector>

namespace zizuze::mediatheque::sous_titres {

namespace {

std::optional<std::uint64_t> nombre(std::string_view s)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        if (__builtin_mul_overflow(n, 10u, &n) || __builtin_add_overflow(n, static_cast<unsigned>(c - '0'), &n))
            return std::nullopt;
    }
    return n;
}

} // namespace

std::optional<std::uint64_t> temps_srt_lire(std::string_view texte)
{
    std::string t(coquille::rogner(texte));
    for (char& c : t)
        if (c == ',')
            c = '.';
    std::string_view horloge = t;
    std::string fraction = "0";
    if (auto point = horloge.find('.'); point != std::string_view::npos) {
        fraction = std::string(horloge.substr(point + 1));
        horloge = horloge.substr(0, point);
    }
    // Three characters, whole UTF-8 sequences: anything but digits then fails below.
    fraction = std::string(coquille::premiers_caracteres(fraction, 3));
    while (fraction.size() < 3)
        fraction.push_back('0');

    std::vector<std::string_view> champs;
    for (std::size_t debut = 0;;) {
        auto fin = horloge.find(':', debut);
        champs.push_back(horloge.substr(debut, fin == std::string_view::npos ? std::string_view::npos : fin - debut));
        if (fin == std::string_view::npos)
            break;
        debut = fin + 1;
    }
    if (champs.size() != 2 && champs.size() != 3)
        return std::nullopt;
    std::uint64_t valeurs[3] = {0, 0, 0};
    const std::size_t decalage = 3 - champs.size();
    for (std::size_t i = 0; i < champs.size(); ++i) {
        auto v = nombre(champs[i]);
        if (!v)
            return std::nullopt;
        valeurs[decalage + i] = *v;
    }
    auto ms = nombre(fraction);
    if (!ms)
        return std::nullopt;
    std::uint64_t total = valeurs[0];
    if (__builtin_mul_overflow(total, 60u, &total) || __builtin_add_overflow(total, valeurs[1], &total) ||
        __builtin_mul_overflow(total, 60u, &total) || __builtin_add_overflow(total, valeurs[2], &total) ||
        __builtin_mul_overflow(total, 1000u, &total) || __builtin_add_overflow(total, *ms, &total))
        return std::nullopt;
    return total;
}

std::string temps_srt_ecrire(std::uint64_t ms)
{
    return fmt::format("{:02}:{:02}:{:02},{:03}", ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000);
}

} // namespace zizuze::mediatheque::sous_titres
