#include "musique/fichiers/etiquettes_gain.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "coquille/texte.hpp"

namespace zizuze::musique {

namespace {

// The whole text as a float ("+" allowed); none for anything else.
std::optional<float> flottant_entier(std::string_view t)
{
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    if (t.empty() || t.front() == '+')
        return std::nullopt;
    float f = 0;
    auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), f, std::chars_format::general);
    if (ec != std::errc() || fin != t.data() + t.size())
        return std::nullopt;
    return f;
}

std::string virgules_en_points(std::string_view t)
{
    std::string s(t);
    for (char& c : s)
        if (c == ',')
            c = '.';
    return s;
}

} // namespace

std::optional<float> musique_etiquette_nombre(std::optional<std::string_view> texte)
{
    if (!texte)
        return std::nullopt;
    std::string_view t = coquille::rogner(*texte);
    bool negatif = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negatif = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty())
        return std::nullopt;
    std::int64_t n = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
        if (n > 2147483648LL)
            return std::nullopt;
    }
    if (negatif)
        n = -n;
    if (n < -32768 || n > 32767)
        return std::nullopt;
    return static_cast<float>(n) / 256.0f + 5.0f;
}

std::optional<float> musique_etiquette_texte(std::optional<std::string_view> texte)
{
    if (!texte)
        return std::nullopt;
    std::string_view t = coquille::rogner(*texte);
    while (!t.empty()) {
        char c = t.back();
        bool lettre = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool blanc = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
        if (!lettre && !blanc)
            break;
        t.remove_suffix(1);
    }
    std::string s = virgules_en_points(t);
    auto f = flottant_entier(coquille::rogner(s));
    if (!f || !std::isfinite(*f) || std::fabs(*f) > 64.0f)
        return std::nullopt;
    return f;
}

std::optional<float> musique_etiquette_crete(std::optional<std::string_view> texte)
{
    if (!texte)
        return std::nullopt;
    std::string s = virgules_en_points(coquille::rogner(*texte));
    auto f = flottant_entier(s);
    if (!f || !(*f > 0.0f) || *f > 10.0f)
        return std::nullopt;
    return f;
}

} // namespace zizuze::musique
