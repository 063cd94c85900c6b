#include "plateforme/ascii.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using namespace zizuze::plateforme;
using namespace std::string_view_literals;

TEST(Ascii, ValeurHexaDesDeuxCassesEtRienPourLeReste)
{
    const struct {
        char c;
        int attendu;
    } cas[] = {
        {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
        {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1},
        {' ', -1}, {'\0', -1}, {'x', -1}, {static_cast<char>(0xC3), -1},
    };
    for (const auto& k : cas)
        EXPECT_EQ(valeur_hexa(k.c), k.attendu) << static_cast<int>(static_cast<unsigned char>(k.c));
}

TEST(Ascii, SeulesLesLettresAsciiChangentDeCasse)
{
    EXPECT_EQ(minuscule_ascii('A'), 'a');
    EXPECT_EQ(minuscule_ascii('Z'), 'z');
    EXPECT_EQ(minuscule_ascii('@'), '@');
    EXPECT_EQ(minuscule_ascii('['), '[');
    EXPECT_EQ(minuscules_ascii("Content-TYPE: É.DOCX"), "content-type: É.docx");
    EXPECT_EQ(minuscules_ascii(""), "");

    const struct {
        std::string_view a, b;
        bool egaux;
    } cas[] = {
        {"Content-Length", "content-length", true},
        {"", "", true},
        {"abc", "abcd", false},
        {"É", "é", false}, // not ASCII: bytes compared as they are
        {"@", "`", false}, // one apart from "A"/"a" but not letters
        {"[", "{", false},
        {"a\0b"sv, "A\0B"sv, true},
        {"a\0b"sv, "A\0C"sv, false},
    };
    for (const auto& k : cas)
        EXPECT_EQ(egal_sans_casse_ascii(k.a, k.b), k.egaux) << k.a << " / " << k.b;
}

TEST(Ascii, DecodagePourcentSouple)
{
    const struct {
        std::string_view entree, sortie;
    } cas[] = {
        {"Rapport%20final.DOCX", "Rapport final.DOCX"},
        {"%C3%a9", "\xC3\xA9"},
        {"%00", "\0"sv},
        {"%FF", "\xFF"},
        {"%", "%"},
        {"a%4", "a%4"},
        {"a%", "a%"},
        {"%zz%4g%g4", "%zz%4g%g4"},
        {"%%41", "%A"},
        {"%2541", "%41"}, // decoded once only
        {"+%2B", "++"},   // a plus sign is not a space here
        {"", ""},
    };
    for (const auto& k : cas)
        EXPECT_EQ(decoder_pourcent_octets(k.entree), k.sortie) << k.entree;
}

TEST(Ascii, LireDecimal)
{
    const struct {
        std::string_view texte;
        std::optional<std::uint64_t> valeur;
    } cas[] = {
        {"0", 0},
        {"+42", 42},
        {"007", 7},
        {"18446744073709551615", UINT64_MAX},
        {"+18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt}, // 2^64
        {"18446744073709551620", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1a", std::nullopt},
        {"0x10", std::nullopt},
        {"1\0"sv, std::nullopt},
    };
    for (const auto& k : cas)
        EXPECT_EQ(lire_decimal(k.texte), k.valeur) << k.texte;
    static_assert(lire_decimal("+12") == 12u);
}
