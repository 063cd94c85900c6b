#include <algorithm>
#include <string>

#include "cadre/url.hpp"
#include "mini/commandes.hpp"

namespace zizuze::mini {

namespace {

constexpr std::string_view HOTE_ESSAI = "chemin.invalid";

// Controls, blanks and Unicode white space, read from UTF-8; invalid text counts as refused.
bool caractere_refuse(char32_t c)
{
    return c <= 0x20 || c == '\\' || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool utf8_sans_refus(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0 || i + n >= s.size() + (n == 0 ? 1 : 0))
            return false;
        char32_t v = n == 0 ? c : c & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            v = (v << 6) | (d & 0x3F);
        }
        if (caractere_refuse(v))
            return false;
        i += n + 1;
    }
    return true;
}

} // namespace

bool mini_chemin_en_url(std::string_view chemin)
{
    if (chemin.empty() || chemin.size() > 300)
        return false;
    if (chemin[0] != '/' || chemin.starts_with("//"))
        return false;
    if (!utf8_sans_refus(chemin))
        return false;
    std::string bas(chemin);
    std::transform(bas.begin(), bas.end(), bas.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    for (const char* e : {"%2f", "%5c", "%09", "%0a", "%0d", "%00"})
        if (bas.find(e) != std::string::npos)
            return false;
    auto a = cadre::analyser_url("https://" + std::string(HOTE_ESSAI) + std::string(chemin));
    return a && a->schema == "https" && a->hote == HOTE_ESSAI && !a->port && !a->identifiants;
}

} // namespace zizuze::mini
