// The one-pass writer and the strict reader on their own.
#include "enregistrements_outils.hpp"
#include "mediatheque/enregistrements/json/ecrire.hpp"
#include "mediatheque/enregistrements/json/lire.hpp"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace zizuze::mediatheque {
namespace {

std::string reel(double v)
{
    std::string s;
    json::reel(s, v);
    return s;
}

std::string texte(std::string_view v)
{
    std::string s;
    json::texte(s, v);
    return s;
}

TEST(EnregistrementsJson, ReelsEnFormeCourte)
{
    const std::pair<double, const char*> cas[] = {
        {2.0, "2.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {12.5, "12.5"},
        {1e-4, "0.0001"},
        {1e-5, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e16, "1e+16"},
        {9999999999999998.0, "9999999999999998.0"},
        {123456789012345.6, "123456789012345.6"},
        {12345678901234567890.0, "1.2345678901234567e+19"},
        {1e300, "1e+300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [v, attendu] : cas)
        EXPECT_EQ(reel(v), attendu) << v;
}

TEST(EnregistrementsJson, ReelsCommePythonEtRelusALIdentique)
{
    // Random bit patterns cover every exponent; Python's repr is the oracle.
    std::mt19937_64 hasard(1234);
    std::string tableau = "[";
    std::vector<double> valeurs;
    while (valeurs.size() < 3000) {
        const double v = std::bit_cast<double>(hasard());
        if (!std::isfinite(v))
            continue;
        valeurs.push_back(v);
    }
    for (int i = 0; i < 200; ++i)
        valeurs.push_back(static_cast<double>(hasard() % 100000) / 100.0);
    for (std::size_t i = 0; i < valeurs.size(); ++i) {
        if (i)
            tableau += ',';
        json::reel(tableau, valeurs[i]);
    }
    tableau += ']';
    EXPECT_EQ(essai::python_compact(tableau), tableau);

    json::Lecteur l(tableau);
    std::size_t i = 0;
    ASSERT_TRUE(l.tableau([&] {
        double v;
        if (!l.reel(v))
            return false;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(valeurs[i]));
        ++i;
        return true;
    })) << l.erreur();
    EXPECT_EQ(i, valeurs.size());
}

TEST(EnregistrementsJson, TextesEchappesCommePython)
{
    EXPECT_EQ(texte("a\"b\\c\n\t\r\b\f"), R"("a\"b\\c\n\t\r\b\f")");
    EXPECT_EQ(texte(std::string("\x01\x1f\x7f/é\0", 7)), "\"\\u0001\\u001f\x7f/é\\u0000\"");
    // Bytes that are not UTF-8 must not make the file unreadable.
    EXPECT_EQ(texte("a\xff" "b\xc3"), "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\"");
    EXPECT_EQ(texte("\xed\xa0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");

    // Every code point class against the oracle: controls, quotes, non-BMP, U+2028.
    std::mt19937 hasard(99);
    std::string tableau = "[";
    for (int n = 0; n < 300; ++n) {
        std::string s;
        for (int k = 0; k < 20; ++k) {
            std::uint32_t cp;
            switch (hasard() % 5) {
            case 0: cp = hasard() % 0x20; break;
            case 1: cp = "\"\\/\x7f"[hasard() % 4]; break;
            case 2: cp = 0x20 + hasard() % 0x60; break;
            case 3: cp = 0x80 + hasard() % 0xD700; break;
            default: cp = 0x10000 + hasard() % 0x100000; break;
            }
            if (cp < 0x80) {
                s += static_cast<char>(cp);
            } else if (cp < 0x800) {
                s += static_cast<char>(0xC0 | (cp >> 6));
                s += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                s += static_cast<char>(0xE0 | (cp >> 12));
                s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                s += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                s += static_cast<char>(0xF0 | (cp >> 18));
                s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                s += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        if (n)
            tableau += ',';
        json::texte(tableau, s);
        const std::string ecrit = texte(s);
        json::Lecteur l(ecrit);
        std::string relu;
        ASSERT_TRUE(l.texte(relu)) << l.erreur();
        EXPECT_EQ(relu, s);
    }
    tableau += ']';
    EXPECT_EQ(essai::python_compact(tableau), tableau);
}

TEST(EnregistrementsJson, EntiersStricts)
{
    struct Cas {
        const char* texte;
        std::uint64_t maximum;
        bool accepte;
    };
    const Cas cas[] = {
        {"255", 255, true},         {"256", 255, false},       {"-1", 255, false},
        {"100.0", 255, false},      {"1e2", 255, false},       {"-0", 255, false},
        {"01", 255, false},         {"null", 255, false},      {"\"1\"", 255, false},
        {"18446744073709551615", UINT64_MAX, true},            {"18446744073709551616", UINT64_MAX, false},
        {"4294967295", 4294967295u, true},                      {"4294967296", 4294967295u, false},
    };
    for (const Cas& c : cas) {
        json::Lecteur l(c.texte);
        std::uint64_t v = 0;
        EXPECT_EQ(l.entier(v, c.maximum) && l.fin(), c.accepte) << c.texte << " " << l.erreur();
    }
}

TEST(EnregistrementsJson, ReelsLus)
{
    const std::pair<const char*, double> acceptes[] = {{"2", 2.0}, {"-3.5", -3.5}, {"1E2", 100.0}, {"1e-400", 0.0}, {"12345678901234567890", 1.2345678901234567e19}};
    for (const auto& [t, v] : acceptes) {
        json::Lecteur l(t);
        double d = -1;
        EXPECT_TRUE(l.reel(d) && l.fin()) << t << l.erreur();
        EXPECT_EQ(d, v) << t;
    }
    for (const char* t : {"1e400", ".5", "1.", "+1", "NaN", "Infinity", "null", "true", "1e", "--1"}) {
        json::Lecteur l(t);
        double d;
        EXPECT_FALSE(l.reel(d) && l.fin()) << t;
    }
}

TEST(EnregistrementsJson, ImbricationAuPlus128)
{
    auto imbrique = [](int n) { return std::string(static_cast<std::size_t>(n), '[') + std::string(static_cast<std::size_t>(n), ']'); };
    const std::string t128 = imbrique(128), t129 = imbrique(129), t_enorme(1'000'000, '[');
    json::Lecteur bon(t128);
    EXPECT_TRUE(bon.sauter() && bon.fin()) << bon.erreur();
    json::Lecteur trop(t129);
    EXPECT_FALSE(trop.sauter());
    EXPECT_NE(trop.erreur().find("imbrication"), std::string::npos);
    // Deep garbage must not exhaust the stack either.
    json::Lecteur enorme(t_enorme);
    EXPECT_FALSE(enorme.sauter());
}

TEST(EnregistrementsJson, TextesMalFormes)
{
    for (const char* t : {"\"abc", "\"a\nb\"", "\"\\x\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\""}) {
        json::Lecteur l(t);
        std::string s;
        EXPECT_FALSE(l.texte(s)) << t;
    }
    json::Lecteur l(R"("\u00e9\ud83d\ude00\/")");
    std::string s;
    ASSERT_TRUE(l.texte(s));
    EXPECT_EQ(s, "é😀/");
}

TEST(EnregistrementsJson, Utf8Valide)
{
    EXPECT_TRUE(json::utf8_valide("abc é 😀 \xe2\x80\xa8"));
    for (const char* t : {"\xff", "\xc3", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "abcdefgh\x80"})
        EXPECT_FALSE(json::utf8_valide(t)) << t;
}

} // namespace
} // namespace zizuze::mediatheque
