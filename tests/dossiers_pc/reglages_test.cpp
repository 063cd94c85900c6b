// The PC folders' settings file (strict reader, byte-stable writer) and the small rules the
// page sees through: labels, relative paths, copy keys.
#include <gtest/gtest.h>

#include <string>

#include "dossiers_pc/noms.hpp"
#include "dossiers_pc/parcours.hpp"
#include "dossiers_pc/reglages.hpp"
#include "dossiers_pc/vue.hpp"

using namespace zizuze::dossiers_pc;
namespace fs = std::filesystem;

namespace {

const std::string DOSSIER_OK = R"({"id":"documents","chemin":"/home/u/Documents","nom":"Documents","connu":"documents","actif":true})";
const std::string COPIE_OK = R"({"cloud":"c1","taille":5,"modifie":1000,"le":2000,"masque":true})";

std::string fichier(const std::string& dossiers, const std::string& copies, const std::string& reste = "")
{
    return R"({"initialise":true,"sous_dossiers":false,"dossiers":)" + dossiers + R"(,"copies":)" + copies + reste + "}";
}

TEST(ReglagesDossiersPc, LecteurStrict)
{
    struct Cas {
        const char* quoi;
        std::string texte;
        bool valide;
    };
    const Cas cas[] = {
        {"complet", fichier("[" + DOSSIER_OK + "]", R"({"k":)" + COPIE_OK + "}"), true},
        {"clés inconnues ignorées, même répétées", fichier("[]", "{}", R"(,"x":1,"x":[2])"), true},
        {"sans connu", fichier(R"([{"id":"a","chemin":"/a","nom":"A","actif":false}])", "{}"), true},
        {"copie sans masque", fichier("[]", R"({"k":{"cloud":"c","taille":1,"modifie":2,"le":3}})"), true},
        {"espaces après", fichier("[]", "{}") + " \n\t", true},
        {"sans copies", R"({"initialise":true,"sous_dossiers":false,"dossiers":[]})", false},
        {"sans initialise", R"({"sous_dossiers":false,"dossiers":[],"copies":{}})", false},
        {"copie sans le", fichier("[]", R"({"k":{"cloud":"c","taille":1,"modifie":2}})"), false},
        {"taille négative", fichier("[]", R"({"k":{"cloud":"c","taille":-1,"modifie":2,"le":3}})"), false},
        {"taille décimale", fichier("[]", R"({"k":{"cloud":"c","taille":1.5,"modifie":2,"le":3}})"), false},
        {"dossier sans actif", fichier(R"([{"id":"a","chemin":"/a","nom":"A"}])", "{}"), false},
        {"connu nombre", fichier(R"([{"id":"a","chemin":"/a","nom":"A","connu":3,"actif":true}])", "{}"), false},
        {"clé connue répétée", R"({"initialise":true,"initialise":true,"sous_dossiers":false,"dossiers":[],"copies":{}})", false},
        {"id répété", fichier(R"([{"id":"a","id":"b","chemin":"/a","nom":"A","actif":true}])", "{}"), false},
        {"clé de copie répétée", fichier("[]", R"({"k":)" + COPIE_OK + R"(,"k":)" + COPIE_OK + "}"), false},
        {"données après", fichier("[]", "{}") + "x", false},
        {"JSON invalide", "{", false},
        {"tableau", "[]", false},
        {"dossiers objet", fichier("{}", "{}"), false},
    };
    for (const auto& c : cas)
        EXPECT_EQ(lire_reglages(c.texte).has_value(), c.valide) << c.quoi;

    auto r = lire_reglages(fichier(R"([{"id":"a","chemin":"/a","nom":"A","connu":null,"actif":true}])",
                                   R"({"k":{"cloud":"c","taille":1,"modifie":2,"le":3}})"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(r->dossiers.at(0).connu.has_value());
    EXPECT_FALSE(r->copies.at("k").masque);
}

TEST(ReglagesDossiersPc, LaPremiereFauteDansLOrdreDuLecteur)
{
    // Several faults at once: the one named is the first the reader meets.
    struct Cas {
        std::string texte;
        std::string erreur;
    };
    const Cas cas[] = {
        {R"({"sous_dossiers":1,"dossiers":{},"copies":[]})", "initialise : cl\u00e9 requise"},
        {R"({"initialise":true,"sous_dossiers":1,"copies":[]})", "sous_dossiers : bool\u00e9en attendu"},
        {R"({"initialise":true,"sous_dossiers":false,"dossiers":{}})", "copies : cl\u00e9 requise"},
        {fichier(R"([{"chemin":3,"nom":"A","actif":1}])", "{}"), "id : cl\u00e9 requise"},
        {fichier(R"([{"id":"a","chemin":3,"actif":1}])", "{}"), "chemin : texte attendu"},
        {fichier(R"([{"id":"a","chemin":"/a","nom":"A","connu":1,"connu":2,"actif":1}])", "{}"), "connu : cl\u00e9 en double"},
        {fichier(R"([{"id":"a","chemin":"/a","nom":"A","connu":1,"actif":true}])", "{}"), "connu : texte ou null attendu"},
        {fichier("[]", R"({"k":{"taille":-1,"modifie":2}})"), "cloud : cl\u00e9 requise"},
        {fichier("[]", R"({"k":{"cloud":"c","taille":1,"modifie":2.5,"masque":3}})"), "modifie : entier positif attendu"},
        {fichier("[]", R"({"k":{"cloud":"c","taille":1,"modifie":2,"le":3,"masque":3}})"), "masque : bool\u00e9en attendu"},
    };
    for (const auto& c : cas) {
        auto r = lire_reglages(c.texte);
        ASSERT_FALSE(r) << c.texte;
        EXPECT_EQ(r.error(), c.erreur) << c.texte;
    }
}

TEST(ReglagesDossiersPc, EcrivainOrdreDeclareEtRelecture)
{
    Reglages r;
    r.initialise = true;
    r.sous_dossiers = true;
    r.dossiers.push_back({"documents", "/home/u/Documents", "Documents", "documents", true});
    r.dossiers.push_back({"d0123", "/srv/partage", "Partage", std::nullopt, false});
    r.copies["cle"] = Copie{"nuage", 12, 34, 56, false};
    auto texte = ecrire_reglages(r);
    ASSERT_TRUE(texte);
    EXPECT_EQ(*texte, R"({
  "initialise": true,
  "sous_dossiers": true,
  "dossiers": [
    {
      "id": "documents",
      "chemin": "/home/u/Documents",
      "nom": "Documents",
      "connu": "documents",
      "actif": true
    },
    {
      "id": "d0123",
      "chemin": "/srv/partage",
      "nom": "Partage",
      "connu": null,
      "actif": false
    }
  ],
  "copies": {
    "cle": {
      "cloud": "nuage",
      "taille": 12,
      "modifie": 34,
      "le": 56,
      "masque": false
    }
  }
})");
    auto relu = lire_reglages(*texte);
    ASSERT_TRUE(relu) << relu.error();
    EXPECT_EQ(ecrire_reglages(*relu), texte);

    EXPECT_EQ(*ecrire_reglages(Reglages{}), "{\n  \"initialise\": false,\n  \"sous_dossiers\": false,\n  \"dossiers\": [],\n  \"copies\": {}\n}");

    r.dossiers[1].chemin = fs::path(std::string("/srv/\xff"));
    EXPECT_EQ(ecrire_reglages(r).error(), "path contains invalid UTF-8 characters");
}

TEST(NomsDossiersPc, LibellesEtNoms)
{
    const std::optional<fs::path> maison = fs::path("/home/u");
    struct Cas {
        fs::path chemin;
        std::optional<fs::path> maison;
        std::string libelle;
    };
    const Cas cas[] = {{"/home/u", maison, "~"},
                       {"/home/u/", maison, "~"},
                       {"/home/u/Documents/Projets", maison, "~/Documents/Projets"},
                       {"/home/ux/Documents", maison, "Documents"},
                       {"/srv/partage", maison, "partage"},
                       {"/home/u/Documents", std::nullopt, "Documents"},
                       {"/", maison, "Dossier"},
                       {fs::path(std::string("/srv/a\xff")), maison, "a\xef\xbf\xbd"}};
    for (const auto& c : cas)
        EXPECT_EQ(libelle_chemin(c.chemin, c.maison), c.libelle) << c.chemin;
    EXPECT_EQ(nom_par_defaut("telechargements"), "T\u00e9l\u00e9chargements");
    EXPECT_EQ(nom_par_defaut("documents"), "Documents");
    EXPECT_EQ(nom_par_defaut("bureau"), "Bureau");
    EXPECT_EQ(nom_par_defaut("autre"), "Bureau");
}

TEST(NomsDossiersPc, CheminsRelatifsEtClesDeCopie)
{
    EXPECT_EQ(rel_en_chemin("a//b/"), fs::path("a/b"));
    EXPECT_EQ(rel_en_chemin("/a"), fs::path("a"));
    EXPECT_EQ(rel_en_chemin(""), fs::path());
    EXPECT_EQ(rel_en_chemin("///"), fs::path());
    EXPECT_EQ(rel_enfant("", "x"), "x");
    EXPECT_EQ(rel_enfant("a/b", "x"), "a/b/x");

    // SHA-256 of "id", NUL, "rel" (computed with sha256sum).
    EXPECT_EQ(cle_copie("documents", "a.txt"), "c43bd70ef9bc2ce165033fb507936b21a981d438bcf5c545164231b30d71f9f3");
    EXPECT_NE(cle_copie("documents", "a.txt"), cle_copie("telechargements", "a.txt"));
    EXPECT_NE(cle_copie("ab", "c"), cle_copie("a", "bc"));
}

} // namespace
