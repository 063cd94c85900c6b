#include "coquille/ipc.hpp"
#include "coquille/texte.hpp"
#include "coquille/texte_dialogue.hpp"

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace zizuze::coquille;
using nlohmann::json;

namespace {

Octets octets(std::string_view s) { return Octets(s.begin(), s.end()); }
std::string texte(const Octets& o) { return std::string(o.begin(), o.end()); }

} // namespace

TEST(Hmac, VecteursRfc4231)
{
    Octets cle4;
    for (int i = 1; i <= 25; ++i)
        cle4.push_back(static_cast<std::uint8_t>(i));
    struct Cas {
        Octets cle;
        Octets message;
        const char* attendu;
    };
    const Cas cas[] = {
        {Octets(20, 0x0b), octets("Hi There"), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {octets("Jefe"), octets("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {Octets(20, 0xaa), Octets(50, 0xdd), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {cle4, Octets(50, 0xcd), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {Octets(131, 0xaa), octets("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {Octets(131, 0xaa),
         octets("This is a test using a larger than block-size key and a larger than block-size data. The key "
                "needs to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(en_hexa(empreinte_hmac(c.cle, {c.message})), c.attendu);
}

TEST(Hmac, MorceauxEtLongueursDeCleCommeOpenSsl)
{
    // Keys around the 64-byte block, and the empty key; pieces give the same as one string.
    for (std::size_t longueur : {0u, 1u, 63u, 64u, 65u, 200u}) {
        Octets cle(longueur, 0x5a);
        std::string message = "pr2.compte.ecran.1700000000";
        unsigned int n = 0;
        unsigned char attendu[32];
        HMAC(EVP_sha256(), cle.data(), static_cast<int>(cle.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), attendu, &n);
        auto d = empreinte_hmac(cle, {"pr2.", "compte", "", ".ecran.1700000000"});
        EXPECT_EQ(en_hexa(d), en_hexa(std::span<const std::uint8_t>(attendu, 32))) << longueur;
    }
}

TEST(Sha256, VecteursFips)
{
    // The empty view, whose data may be null, included.
    EXPECT_EQ(sha256_hex(VueOctets()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex(octets("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Base64, LecteurStrict)
{
    EXPECT_EQ(base64_decoder("QUJD"), octets("ABC"));
    EXPECT_EQ(base64_decoder("QUJD\n"), std::nullopt);
    EXPECT_EQ(base64_decoder("QQ==abc!!"), octets("A"));
    EXPECT_EQ(base64_decoder(""), Octets{});
    EXPECT_EQ(base64_decoder("Q"), Octets{});          // a lone character gives nothing
    EXPECT_EQ(base64_decoder("QR"), octets("A"));       // leftover bits need not be zero
    EXPECT_EQ(base64_decoder("-_8"), (Octets{0xFB, 0xFF}));
    EXPECT_EQ(base64_decoder("+/8"), (Octets{0xFB, 0xFF}));
    EXPECT_EQ(base64_decoder("QU JD"), std::nullopt);
}

TEST(Base64, LecteurSouple)
{
    struct Cas {
        const char* entree;
        std::optional<std::string> attendu;
    };
    const Cas cas[] = {
        {" \n QUJD\r\n\t ", "ABC"},
        {"Q", std::nullopt},
        {"QQ", "A"},
        {"====", ""},
        {"", ""},
        {"QU=JD", std::nullopt},
        {"QUJD\v", std::nullopt},  // vertical tab is not white space
        {"QQ=====", "A"},
        {"-_8", "\xFB\xFF"},
        {"+/8=", "\xFB\xFF"},
        {"QUJ\fD", "ABC"},
    };
    for (const auto& c : cas) {
        auto r = base64_souple(c.entree);
        if (c.attendu) {
            ASSERT_TRUE(r) << c.entree;
            EXPECT_EQ(texte(*r), *c.attendu) << c.entree;
        } else {
            ASSERT_FALSE(r) << c.entree;
            EXPECT_EQ(r.error(), "base64 invalide");
        }
    }
}

TEST(Base64, Ecrivains)
{
    EXPECT_EQ(base64url_sans_bourrage(Octets{0xFB, 0xFF}), "-_8");
    EXPECT_EQ(base64url_sans_bourrage(""), "");
    EXPECT_EQ(base64url_sans_bourrage("A"), "QQ");
    EXPECT_EQ(base64url_sans_bourrage("ABC"), "QUJD");
    EXPECT_EQ(base64_standard(Octets{0xFB, 0xFF}), "+/8=");
    EXPECT_EQ(base64_standard("A"), "QQ==");
    // Whatever is written reads back with both readers.
    Octets tout;
    for (int i = 0; i < 256; ++i)
        tout.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(base64_decoder(base64url_sans_bourrage(tout)), tout);
    EXPECT_EQ(base64_souple(base64_standard(tout)).value(), tout);
    EXPECT_EQ(base64url_sans_bourrage(empreinte_hmac("k", {"m"})).size(), 43u);
}

TEST(OctetsIpc, FormesAccepteesEtRefusees)
{
    struct Cas {
        json valeur;
        std::optional<std::string> attendu;
    };
    const std::string refus = "contenu attendu en octets bruts";
    const Cas cas[] = {
        {json::parse("[65, 66]"), "AB"},
        {json::array(), ""},
        {json::parse("[256]"), std::nullopt},
        {json::parse("[-1]"), std::nullopt},
        {json::parse("[1.5]"), std::nullopt},
        {json::parse("[1.0]"), std::nullopt},
        {json::parse("[1e2]"), std::nullopt},
        {json::parse("[65, \"B\"]"), std::nullopt},
        {json::parse("[0, 255]"), std::string("\x00\xFF", 2)},
        {json::parse(R"({"base64": "QUI="})"), "AB"},
        {json::parse(R"({"base64": 5})"), std::nullopt},
        {json::parse(R"({"autre": "QUI="})"), std::nullopt},
        {json("QUJD"), "ABC"},
        {json(nullptr), std::nullopt},
        {json(true), std::nullopt},
        {json(65), std::nullopt},
    };
    for (const auto& c : cas) {
        auto r = lire_octets_ipc(CorpsIpc(c.valeur));
        if (c.attendu) {
            ASSERT_TRUE(r) << c.valeur.dump();
            EXPECT_EQ(texte(*r), *c.attendu) << c.valeur.dump();
        } else {
            ASSERT_FALSE(r) << c.valeur.dump();
            EXPECT_EQ(r.error(), refus) << c.valeur.dump();
        }
    }
    // A JSON string that is not base64 answers the base64 error.
    EXPECT_EQ(lire_octets_ipc(CorpsIpc(json("Q"))).error(), "base64 invalide");
    // A raw body is taken as it is, even when it looks like JSON.
    EXPECT_EQ(lire_octets_ipc(CorpsIpc(octets("[65]"))).value(), octets("[65]"));
}

TEST(OctetsIpc, EnteteTexte)
{
    EntetesIpc e = {{"X-Brenza-Nom", "rapport%20final.pdf"},
                    {"x-accent", "caf\xC3\xA9"},
                    {"x-tab", "a\tb ~"},
                    {"x-vide", ""},
                    {"x-ligne", "a\nb"}};
    EXPECT_EQ(entete_texte(e, "x-brenza-nom"), "rapport%20final.pdf");
    EXPECT_EQ(entete_texte(e, "X-TAB"), "a\tb ~");
    EXPECT_EQ(entete_texte(e, "x-accent"), std::nullopt);
    EXPECT_EQ(entete_texte(e, "x-vide"), "");
    EXPECT_EQ(entete_texte(e, "x-ligne"), std::nullopt);
    EXPECT_EQ(entete_texte(e, "x-absent"), std::nullopt);
}

TEST(Encodages, HexaUrlEtComparaison)
{
    EXPECT_EQ(en_hexa(Octets{}), "");
    EXPECT_EQ(en_hexa(Octets{0x00, 0x0f, 0xa0, 0xff}), "000fa0ff");
    EXPECT_EQ(encoder_url("a b/\xC3\xA9"), "a%20b%2F%C3%A9");
    EXPECT_EQ(encoder_url("AZaz09-._~+&="), "AZaz09-._~%2B%26%3D");
    EXPECT_TRUE(egal_temps_constant("", ""));
    EXPECT_TRUE(egal_temps_constant("abc", octets("abc")));
    EXPECT_FALSE(egal_temps_constant("abc", "abd"));
    EXPECT_FALSE(egal_temps_constant("abc", "ab"));
    EXPECT_FALSE(egal_temps_constant("xbc", "abc"));
    // A single differing byte anywhere, in the words compared eight at a time or the tail.
    for (std::size_t taille : {7u, 8u, 9u, 16u, 43u}) {
        const std::string a(taille, 'k');
        EXPECT_TRUE(egal_temps_constant(a, std::string(a))) << taille;
        for (std::size_t i = 0; i < taille; ++i) {
            auto b = a;
            b[i] ^= 0x40;
            EXPECT_FALSE(egal_temps_constant(a, b)) << taille << " " << i;
        }
    }
}

TEST(Nettoyage, TextePropreEtTitre)
{
    EXPECT_EQ(texte_propre("a\tb\nc", 10), "ab\nc");
    EXPECT_EQ(texte_propre("a\tb\nc", 2), "ab");
    EXPECT_EQ(texte_propre("\r\x7F\xC2\x85\xC2\xA0z", 10), "\xC2\xA0z");  // DEL and C1 dropped, NBSP kept
    EXPECT_EQ(texte_propre("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t");         // counts characters, not bytes
    EXPECT_EQ(texte_propre("  ", 5), "  ");
    EXPECT_EQ(titre_fenetre("   "), "ZIZUZE");
    EXPECT_EQ(titre_fenetre(""), "ZIZUZE");
    EXPECT_EQ(titre_fenetre(" rapport\n.pdf \xE2\x80\x83"), "rapport.pdf \xE2\x80\x94 ZIZUZE");
    std::string long_nom(130, 'x');
    EXPECT_EQ(titre_fenetre(long_nom), std::string(120, 'x') + " \xE2\x80\x94 ZIZUZE");
    // The 120 characters are taken before trimming.
    EXPECT_EQ(titre_fenetre(std::string(119, ' ') + "ab"), "a \xE2\x80\x94 ZIZUZE");
}

TEST(Nettoyage, TextePourDialogue)
{
    struct Cas {
        std::string entree;
        std::size_t maximum;
        std::string attendu;
    };
    const std::vector<Cas> cas{
        // A right-to-left override cannot turn a phone's name into the dialog's own words.
        {"\u202ECP ertoV \u2014 \u00e9sirotua", 60, "CP ertoV \u2014 \u00e9sirotua"},
        {"a\u202Ab\u202Bc\u202Cd\u202De\u2066f\u2067g\u2068h\u2069i\u200Ej\u200Fk\u061Cl", 60, "abcdefghijkl"},
        {"in\u200Bvi\u2060si\uFEFFble\u00AD", 60, "invisible"},
        {"ligne\nune\u2028deux\u2029trois\r\nquatre\xC2\x85" "cinq\t\x7F", 60, "ligne une deux trois quatre cinq"},
        // Emoji sequences keep their joiner and tags.
        {"\U0001F469\u200D\U0001F4BB \U0001F3F4\U000E0067\U000E0062\U000E007F", 60,
         "\U0001F469\u200D\U0001F4BB \U0001F3F4\U000E0067\U000E0062\U000E007F"},
        {"T\u00e9l\u00e9phone \u0645\u0631\u062d\u0628\u0627", 60, "T\u00e9l\u00e9phone \u0645\u0631\u062d\u0628\u0627"},
        {"\u202E\u202Eabcdef", 3, "abc"},
        {"x\xFFy", 60, "x\uFFFDy"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(texte_pour_dialogue(c.entree, c.maximum), c.attendu) << c.entree;
}

TEST(Nettoyage, SansAccents)
{
    EXPECT_EQ(texte_sans_accents("\xC3\x89T\xC3\x89 \xC3\x80 \xC3\x87" "A"), "ete a ca");      // ÉTÉ À ÇA
    EXPECT_EQ(texte_sans_accents("\xC3\xBF\xC3\xBD\xC3\xB1"), "yyn");                       // ÿýñ
    EXPECT_EQ(texte_sans_accents("\xC5\x92uvre \xC3\x86 \xC3\x9F"), "\xC5\x93uvre \xC3\xA6 \xC3\x9F");  // Œ→œ, Æ→æ, ß stays
    EXPECT_EQ(texte_sans_accents("\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91\xCE\xA3"),
              "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1\xCF\x82");  // full lower-casing: final sigma
    EXPECT_EQ(texte_sans_accents("\xC4\xB0"), "i\xCC\x87");        // İ lower-cases to two characters
}

TEST(Nettoyage, Cp1252)
{
    EXPECT_EQ(decoder_cp1252(Octets{0x80}), "\xE2\x82\xAC");
    EXPECT_EQ(decoder_cp1252(Octets{0x81}), "\xC2\x81");
    EXPECT_EQ(decoder_cp1252(Octets{0x9F, 0xE9}), "\xC5\xB8\xC3\xA9");
    EXPECT_EQ(decoder_cp1252(Octets{'c', 'a', 'f', 0xE9}), "caf\xC3\xA9");
    EXPECT_EQ(decoder_cp1252("caf\xC3\xA9"), "caf\xC3\xA9");              // valid UTF-8 stays
    EXPECT_EQ(decoder_cp1252("\xEF\xBB\xBF" "abc"), "abc");                // byte-order mark removed
    EXPECT_EQ(decoder_cp1252("\xEF\xBB\xBF"), "");
    EXPECT_EQ(decoder_cp1252("\xEF\xBB"), "\xC3\xAF\xC2\xBB");             // too short for a mark: cp1252
    EXPECT_EQ(decoder_cp1252("\xEF\xBB\xBF\x93x\x94"), "\xE2\x80\x9Cx\xE2\x80\x9D");
}

TEST(Identifiants, UuidEtHexa)
{
    EXPECT_TRUE(forme_uuid("123e4567-e89b-12d3-a456-426614174000"));
    EXPECT_TRUE(forme_uuid("123E4567-E89B-12D3-A456-426614174ABC"));
    EXPECT_FALSE(forme_uuid("123e4567 e89b-12d3-a456-426614174000"));
    EXPECT_FALSE(forme_uuid("123e4567-e89b-12d3-a456-42661417400"));
    EXPECT_FALSE(forme_uuid("123e4567-e89b-12d3-a456-42661417400g"));
    EXPECT_TRUE(identifiant_hex_valide("a-F0"));
    EXPECT_TRUE(identifiant_hex_valide(std::string(64, 'f')));
    EXPECT_FALSE(identifiant_hex_valide(std::string(65, 'f')));
    EXPECT_FALSE(identifiant_hex_valide(""));
    EXPECT_FALSE(identifiant_hex_valide("ab_c"));
}

TEST(Utf8, RemplacementEtRognage)
{
    EXPECT_EQ(texte_depuis_octets("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(texte_depuis_octets("\xE2\x82"), "\xEF\xBF\xBD");              // one maximal subpart
    EXPECT_EQ(texte_depuis_octets("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
    EXPECT_EQ(rogner("\xE3\x80\x80 a b\t\n"), "a b");
    EXPECT_EQ(rogner(" \xC2\xA0 "), "");
    // With characters of its own: white space and those together, from both ends.
    EXPECT_EQ(rogner(". \xC2\xA0.a. b..\xE3\x80\x80", "."), "a. b");
    EXPECT_EQ(rogner("-x-", "."), "-x-");
    EXPECT_EQ(premiers_caracteres("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
}

// File names are bytes: their text gives them back exactly, and two names never share one.
TEST(NomsEnTexte, AllerRetourExactEtSansCollision)
{
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string marque_e8 = "\xF3\xA0\x85\xA8"; // U+E0168: the mark of the byte 0xE8
    const std::vector<std::string> noms = {
        "",
        "Film.2010.mkv",
        "Fr\xC3\xA8re.2010.mkv",        // valid UTF-8
        "Fr\xE8re.2010.mkv",            // Latin-1, middle
        "Fr\xE9re.2010.mkv",            // another Latin-1 byte, same shown text
        "\xE8" "a.mkv",                 // start
        "a.mk\xE8",                     // end
        "\xFF\xFE\x80\xBF",             // bytes never valid anywhere
        "\xE2\x82",                     // a cut sequence: one U+FFFD shown, two bytes kept
        "\xE2\x82" "\xAC",              // the same completed: valid
        "\xED\xA0\x80",                 // surrogate
        "\xC0\xAF",                     // overlong
        "Vrai" + fffd + ".mkv",         // a valid name holding U+FFFD
        fffd + marque_e8,               // a valid name that looks like the escape of 0xE8
        "\xE8" + marque_e8,             // an invalid byte, then a real selector
        fffd + fffd + marque_e8,
        marque_e8,                      // the selector alone
        fffd,
        fffd + "\xE8",
        "\xEF\xBF",                     // U+FFFD cut short
        "\xEF\xBF\xBD\xF3\xA0\x85",     // U+FFFD then a cut selector
    };
    std::map<std::string, std::string> vus;
    for (const auto& nom : noms) {
        const auto t = texte_de_nom(nom);
        EXPECT_TRUE(utf8_valide(t)) << testing::PrintToString(nom);
        EXPECT_EQ(nom_de_texte(t), nom) << testing::PrintToString(nom);
        auto [it, nouveau] = vus.emplace(t, nom);
        EXPECT_TRUE(nouveau) << testing::PrintToString(nom) << " et " << testing::PrintToString(it->second);
        // Shown, the marks vanish behind U+FFFD (names holding selectors of their own aside);
        // older records held the repaired text.
        if (nom.find("\xF3\xA0\x84") == std::string::npos && nom.find("\xF3\xA0\x85") == std::string::npos) {
            const auto montre = texte_montrable(t, 1000);
            EXPECT_EQ(montre.find("\xF3\xA0\x84"), std::string::npos) << testing::PrintToString(nom);
            EXPECT_EQ(montre.find("\xF3\xA0\x85"), std::string::npos) << testing::PrintToString(nom);
        }
        EXPECT_EQ(texte_repare_de_nom(t), texte_depuis_octets(nom)) << testing::PrintToString(nom);
    }
    // Valid names that hold no U+FFFD followed by a mark stay as they are.
    for (const auto* nom : {"Film.2010.mkv", "Fr\xC3\xA8re.mkv", "Vrai\xEF\xBF\xBD.mkv", "\xF3\xA0\x85\xA8"})
        EXPECT_EQ(texte_de_nom(nom), nom);
    EXPECT_EQ(texte_de_nom("Fr\xE8re"), "Fr" + fffd + marque_e8 + "re");
    EXPECT_EQ(texte_montrable(texte_de_nom("Fr\xE8re"), 100), "Fr" + fffd + "re");

    // Every two-byte name, and every byte after a U+FFFD: no collision, exact return.
    std::set<std::string> textes;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            if (a == 0 || b == 0 || a == '/' || b == '/')
                continue;
            const std::string nom{static_cast<char>(a), static_cast<char>(b)};
            const auto t = texte_de_nom(nom);
            ASSERT_EQ(nom_de_texte(t), nom);
            ASSERT_TRUE(textes.insert(t).second) << a << " " << b;
        }
}

TEST(TexteMontrable, CommandesDeSensRetireesSautsEnEspaces)
{
    struct Cas {
        std::string texte;
        std::string attendu;
        bool lignes = false;
    };
    const Cas cas[] = {
        {"B\nC", "B C"},
        {"B\tC", "B C"},
        {"B\r\nC", "B C"},
        {"B\xE2\x80\xA8" "C", "B C"},                          // U+2028
        {"\xE2\x80\xAE" "4pm.exe", "4pm.exe"},                 // U+202E
        {"a\xE2\x80\x8F" "b\xE2\x80\x8E" "c\xD8\x9C" "d", "abcd"}, // RLM, LRM, ALM
        {"\xE2\x81\xA6" "x\xE2\x81\xA9", "x"},                 // U+2066 .. U+2069
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD" "y", "y"},
        {"F\xE2\x80\x8Bi\xC2\xADl\xE2\x81\xA0m\xEF\xBB\xBF", "Film"}, // ZWSP, soft hyphen, WJ, BOM
        {"\xD9\x85\xE2\x80\x8C\xD9\x8A", "\xD9\x85\xE2\x80\x8C\xD9\x8A"}, // ZWNJ kept
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"}, // ZWJ kept
        {"a\x01" "b\x7F" "c\xC2\x85" "d", "abc d"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"l1\r\nl2\n\xE2\x80\xAE" "l3\tx", "l1\nl2\nl3 x", true},
    };
    for (const auto& c : cas)
        EXPECT_EQ(texte_montrable(c.texte, 100, c.lignes), c.attendu) << testing::PrintToString(c.texte);
    EXPECT_EQ(texte_montrable("a\nb\xE2\x80\xAE" "cd", 3), "a b");
}
