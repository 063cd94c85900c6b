// "mediatheque.json": the settings record's byte form and its strict reading.
#include "enregistrements_outils.hpp"
#include "mediatheque/enregistrements/reglage.hpp"

#include <gtest/gtest.h>

namespace zizuze::mediatheque {
namespace {

const std::string REGLAGE_DEFAUT =
    R"({"cle":"","famille":[],"corrections":{},"enfants":[],"pour_enfants":{},"auto_enfants":true,"version_chemins":0,"reperes":{},"sagas":{"noms":{},"separes":[],"rattaches":{},"fusions":{},"ordres":{},"non_groupees":[]},"resume_ia":false,"natures":{}})";

std::string ecrire(const Reglage& r)
{
    std::string s;
    reglage_ecrire_json(r, s);
    return s;
}

// The default settings with member `cle` replaced by `valeur` (written form).
std::string avec(const std::string& cle, const std::string& valeur)
{
    std::string s = REGLAGE_DEFAUT;
    const std::string debut = "\"" + cle + "\":";
    std::size_t p = s.find(debut) + debut.size();
    // The value ends before the next top-level or "sagas"-level comma/brace.
    int profondeur = 0;
    std::size_t q = p;
    for (; q < s.size(); ++q) {
        const char c = s[q];
        if (c == '{' || c == '[')
            ++profondeur;
        else if (c == '}' || c == ']') {
            if (profondeur == 0)
                break;
            --profondeur;
        } else if (c == ',' && profondeur == 0)
            break;
    }
    s.replace(p, q - p, valeur);
    return s;
}

TEST(EnregistrementsReglage, DefautsEtMembresAbsents)
{
    EXPECT_EQ(ecrire(Reglage{}), REGLAGE_DEFAUT);
    for (const char* t : {"{}", R"({"inconnu":{"a":[1]}})", R"({"sagas":{}})"}) {
        auto r = reglage_lire_json(t);
        ASSERT_TRUE(r.has_value()) << t << r.error();
        EXPECT_EQ(ecrire(*r), REGLAGE_DEFAUT) << t;
        EXPECT_TRUE(r->auto_enfants);
        EXPECT_FALSE(r->resume_ia);
    }
}

TEST(EnregistrementsReglage, LuPuisReecrit)
{
    struct Cas {
        std::string lu;
        std::string membre;
        std::string ecrit;
    };
    const Cas cas[] = {
        {R"({"corrections":{"b":{"genre":"film"},"a":{"genre":"serie","titre":null,"annee":null,"x":1}}})", "corrections",
         R"({"a":{"genre":"serie"},"b":{"genre":"film"}})"},
        {R"({"corrections":{"a":{"artiste":"Ar","annee":2001,"wikidata":"Q1","titre":"T","genre":"film"}}})", "corrections",
         R"({"a":{"genre":"film","titre":"T","annee":2001,"wikidata":"Q1","artiste":"Ar"}})"},
        {R"({"famille":["b","a","b"]})", "famille", R"(["b","a","b"])"},
        {R"({"sagas":{"separes":["z","a","z"],"inconnu":3}})", "separes", R"(["a","z"])"},
        {R"({"sagas":{"non_groupees":["wd:Q2","wd:Q1","wd:Q2"]}})", "non_groupees", R"(["wd:Q1","wd:Q2"])"},
        {R"({"sagas":{"ordres":{"m:2":["c","a","c"],"m:1":[]}}})", "ordres", R"({"m:1":[],"m:2":["c","a","c"]})"},
        {R"({"sagas":{"noms":{"b":"B","a":"A","b":"B2"}}})", "noms", R"({"a":"A","b":"B2"})"},
        {R"({"pour_enfants":{"s2":false,"s1":true}})", "pour_enfants", R"({"s1":true,"s2":false})"},
        {R"({"auto_enfants":false})", "auto_enfants", "false"},
        {R"({"version_chemins":4294967295})", "version_chemins", "4294967295"},
        {R"({"reperes":{"m":{"source":"manuel","confiance":100}}})", "reperes",
         R"({"m":{"intro":null,"generique":null,"source":"manuel","confiance":100}})"},
        {R"({"natures":{"e2":"mixte","e1":"canon"}})", "natures", R"({"e1":"canon","e2":"mixte"})"},
        {R"({"cle":"abc","resume_ia":true})", "resume_ia", "true"},
    };
    for (const Cas& c : cas) {
        auto r = reglage_lire_json(c.lu);
        ASSERT_TRUE(r.has_value()) << c.lu << r.error();
        const std::string attendu = avec(c.membre, c.ecrit);
        const std::string ecrit = ecrire(*r);
        if (c.lu.find("\"cle\"") == std::string::npos)
            EXPECT_EQ(ecrit, attendu) << c.lu;
        else
            EXPECT_EQ(ecrit, R"({"cle":"abc")" + attendu.substr(attendu.find(",\"famille\""))) << c.lu;
    }
    // The Python oracle on a settings file holding every member.
    Reglage plein;
    plein.cle = "k-_";
    plein.famille = {"Films/Fam\"ille", "Films/Fam\"ille"};
    plein.corrections["é"] = {"film", "Titre\n", 0, std::nullopt, "A"};
    plein.enfants = {"Dessins animés"};
    plein.pour_enfants = {{"a", true}};
    plein.version_chemins = 2;
    plein.reperes["m"] = {std::pair{1u, 2u}, 3u, "manuel", 100};
    plein.sagas.noms["m:0123456789abcdef"] = "Ma saga";
    plein.sagas.separes = {"x"};
    plein.sagas.rattaches["y"] = "wd:Q1";
    plein.sagas.fusions["wd:Q1"] = "wd:Q2";
    plein.sagas.ordres["wd:Q2"] = {"b", "a"};
    plein.sagas.non_groupees = {"table:t"};
    plein.resume_ia = true;
    plein.natures["e"] = "hors-serie";
    const std::string texte = ecrire(plein);
    EXPECT_EQ(essai::python_compact(texte), texte);
    auto relu = reglage_lire_json(texte);
    ASSERT_TRUE(relu.has_value()) << relu.error();
    EXPECT_EQ(*relu, plein);
}

TEST(EnregistrementsReglage, FichiersRefuses)
{
    for (const char* t : {
             R"({"corrections":{"a":{"titre":"T"}}})",
             R"({"corrections":{"a":{"genre":"film","annee":70000}}})",
             R"({"corrections":{"a":{"genre":"film","annee":-1}}})",
             R"({"corrections":{"a":null}})",
             R"({"auto_enfants":"true"})",
             R"({"auto_enfants":null})",
             R"({"version_chemins":-1})",
             R"({"version_chemins":2.5})",
             R"({"reperes":{"m":null}})",
             R"({"reperes":{"m":{"source":"manuel"}}})",
             R"({"famille":[],"famille":[]})",
             R"({"sagas":{"noms":{},"noms":{}}})",
             R"({"sagas":{"separes":[1]}})",
             R"({"pour_enfants":{"a":1}})",
             R"({"natures":{"a":null}})",
             R"({"cle":"a"} x)",
             R"([])",
         }) {
        auto r = reglage_lire_json(t);
        EXPECT_FALSE(r.has_value()) << t;
    }
}

} // namespace
} // namespace zizuze::mediatheque
