#include "caracteres/unicode.hpp"
#include "plateforme/ascii.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace zizuze::caracteres {

char32_t lire(std::string_view texte, std::size_t& i)
{
    const auto* octets = reinterpret_cast<const std::uint8_t*>(texte.data());
    auto longueur = static_cast<std::int32_t>(texte.size());
    auto position = static_cast<std::int32_t>(i);
    UChar32 c;
    U8_NEXT(octets, position, longueur, c);
    i = static_cast<std::size_t>(position);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void ecrire(std::string& sortie, char32_t c)
{
    if (c < 0x80) {
        sortie.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        sortie.push_back(static_cast<char>(0xC0 | (c >> 6)));
        sortie.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        sortie.push_back(static_cast<char>(0xE0 | (c >> 12)));
        sortie.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        sortie.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        sortie.push_back(static_cast<char>(0xF0 | (c >> 18)));
        sortie.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        sortie.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        sortie.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool est_ascii(std::string_view texte)
{
    for (unsigned char c : texte)
        if (c >= 0x80)
            return false;
    return true;
}

std::string minuscules(std::string_view texte)
{
    if (est_ascii(texte))
        return plateforme::minuscules_ascii(texte);
    std::string r;
    icu::UnicodeString::fromUTF8(icu::StringPiece(texte.data(), static_cast<std::int32_t>(texte.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(r);
    return r;
}

std::string majuscules(std::string_view texte)
{
    if (est_ascii(texte)) {
        std::string r(texte);
        for (char& c : r)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return r;
    }
    std::string r;
    icu::UnicodeString::fromUTF8(icu::StringPiece(texte.data(), static_cast<std::int32_t>(texte.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(r);
    return r;
}

bool est_blanc(char32_t c)
{
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool est_alphabetique(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool est_numerique(char32_t c)
{
    if (c < 0x80)
        return c >= '0' && c <= '9';
    auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool est_majuscule(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z';
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

std::vector<std::string_view> mots(std::string_view texte)
{
    std::vector<std::string_view> r;
    std::size_t i = 0, debut = 0;
    bool dans_mot = false;
    while (i < texte.size()) {
        std::size_t avant = i;
        char32_t c = lire(texte, i);
        if (est_blanc(c)) {
            if (dans_mot)
                r.push_back(texte.substr(debut, avant - debut));
            dans_mot = false;
        } else if (!dans_mot) {
            dans_mot = true;
            debut = avant;
        }
    }
    if (dans_mot)
        r.push_back(texte.substr(debut));
    return r;
}

std::string reduire_blancs(std::string_view texte)
{
    std::string r;
    for (auto mot : mots(texte)) {
        if (!r.empty())
            r.push_back(' ');
        r.append(mot);
    }
    return r;
}

std::size_t nb_caracteres(std::string_view texte)
{
    std::size_t n = 0, i = 0;
    while (i < texte.size()) {
        lire(texte, i);
        ++n;
    }
    return n;
}

std::size_t octet_du_caractere(std::string_view texte, std::size_t n)
{
    std::size_t i = 0;
    while (n > 0 && i < texte.size()) {
        lire(texte, i);
        --n;
    }
    return i;
}

} // namespace zizuze::caracteres
