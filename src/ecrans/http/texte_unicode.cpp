#include "ecrans/http/texte_unicode.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "ecrans/http/requete.hpp"

namespace zizuze::ecrans {

std::string utf8_repare(std::string_view o)
{
    if (utf8_valide(o))
        return std::string(o);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(o.data(), static_cast<int32_t>(o.size())));
    std::string s;
    u.toUTF8String(s);
    return s;
}

std::string minuscules(std::string_view texte)
{
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(texte.data(), static_cast<int32_t>(texte.size())));
    u.toLower(icu::Locale::getRoot());
    std::string s;
    u.toUTF8String(s);
    return s;
}

std::size_t nombre_caracteres(std::string_view t)
{
    std::size_t n = 0;
    for (char c : t)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

std::string premiers_caracteres(std::string_view t, std::size_t n)
{
    std::size_t i = 0, vus = 0;
    for (; i < t.size(); ++i) {
        if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) {
            if (vus == n)
                break;
            ++vus;
        }
    }
    return std::string(t.substr(0, i));
}
} // namespace zizuze::ecrans
