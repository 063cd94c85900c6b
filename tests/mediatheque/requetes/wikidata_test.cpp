// The phone's Wikidata title search and the ".nfo" of a film corrected by Wikidata id alone,
// against the fake Wikidata (tests/faux).
#include "mediatheque/passes/monde_passes.hpp"

#include "mediatheque/requetes/corrections.hpp"
#include "mediatheque/travail/fil_travail.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace zizuze::mediatheque;
using namespace zizuze::mediatheque::essai;

namespace {

const std::string ID = "0123456789abcdef0123456789abcdef";

struct Bibliotheque {
    fs::path racine;
    std::shared_ptr<ContexteMediatheque> contexte;
    Bibliotheque()
    {
        std::string modele = (fs::temp_directory_path() / "zizuze-wikidata-XXXXXX").string();
        racine = ::mkdtemp(modele.data());
        fs::create_directories(racine / "Films");
        std::ofstream(racine / "Films" / "heat.mkv") << "x";
        passe_travail_installer([](ContexteMediatheque&, const std::string&) -> std::expected<void, std::string> {
            return {};
        });
        contexte = std::make_shared<ContexteMediatheque>(std::nullopt); // nothing saved
        poser();
    }
    void poser()
    {
        auto etat = mediatheque_verrouiller(*contexte);
        etat->charge = true;
        etat->dossiers = {{"Films", racine / "Films", false}};
        auto c = std::make_shared<CatalogueConstruit>();
        c->tables.medias[ID] = "Films/heat.mkv";
        etat->catalogue = c;
    }
    ~Bibliotheque()
    {
        for (const auto limite_attente = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             (contexte->occupe.load()) && std::chrono::steady_clock::now() < limite_attente;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        passe_travail_installer(nullptr);
        std::error_code ec;
        fs::remove_all(racine, ec);
    }
};

std::string lire(const fs::path& p)
{
    std::ifstream f(p);
    return {std::istreambuf_iterator<char>(f), {}};
}

} // namespace

TEST(RechercheWikidata, TitreDeLaRequeteEtResultatsClasses)
{
    scenario({{"wikidata",
               {{"recherche", {{"Heat 1995 haswbstatement:P31=Q11424", {"Q1", "Q2"}}}},
                {"entites", {{"Q1", film("Q1", "Heat", 1995, 170)}, {"Q2", film("Q2", "Heat Wave", 1990)}}}}}});
    auto r = telephone_chercher_wikidata("Heat (1995)\x01", false);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["titre"], "Heat");
    EXPECT_EQ((*r)["annee"], 1995);
    ASSERT_EQ((*r)["resultats"].size(), 2u) << *r;
    EXPECT_EQ((*r)["resultats"][0],
              (Json{{"annee", 1995}, {"description", nullptr}, {"dureeMin", 170}, {"serie", false}, {"titre", "Heat"},
                    {"titreOriginal", nullptr}, {"wikidata", "Q1"}}));
    EXPECT_EQ((*r)["resultats"][1]["wikidata"], "Q2");
    // The first variant found a hit scoring 0.85 or more: no other variant was searched.
    const auto faites = requetes();
    scenario({{"wikidata",
               {{"recherche", {{"Heat 1995 haswbstatement:P31=Q11424", {"Q1", "Q2"}}}},
                {"entites", {{"Q1", film("Q1", "Heat", 1995, 170)}, {"Q2", film("Q2", "Heat Wave", 1990)}}}}}});
    ASSERT_TRUE(wikidata_chercher("Heat", 1995, "fr"));
    EXPECT_EQ(faites, requetes());

    // Series only: the films go.
    auto s = telephone_chercher_wikidata("Heat (1995)", true);
    ASSERT_TRUE(s);
    EXPECT_TRUE((*s)["resultats"].empty());
}

TEST(RechercheWikidata, NfoDUnFilmCorrigeParSonSeulIdentifiant)
{
    Bibliotheque b;
    const auto nfo = b.racine / "Films" / "heat.nfo";
    scenario({{"wikidata", {{"entites", {{"Q1", film("Q1", "Heat", 1995, 170)}}}}}});
    auto r = telephone_corriger(b.contexte, Json{{"media", ID}, {"genre", "film"}, {"wikidata", "Q1"}}, "PC");
    ASSERT_TRUE(r) << r.error().texte;
    EXPECT_EQ((*r)["nfo"], true);
    const auto texte = lire(nfo);
    EXPECT_NE(texte.find("<title>Heat</title>"), std::string::npos) << texte;
    EXPECT_NE(texte.find("<year>1995</year>"), std::string::npos);
    EXPECT_NE(texte.find("<uniqueid type=\"wikidata\">Q1</uniqueid>"), std::string::npos);

    // Wikidata unreachable: the correction is stored, no file is written.
    fs::remove(nfo);
    b.poser();
    scenario({{"routes", Json::array({{{"prefixe", "/w/api.php"}, {"action", {{"statut", 500}, {"corps", "{}"}}}}})}});
    r = telephone_corriger(b.contexte, Json{{"media", ID}, {"genre", "film"}, {"wikidata", "Q2"}}, "PC");
    ASSERT_TRUE(r) << r.error().texte;
    EXPECT_EQ((*r)["nfo"], false);
    EXPECT_FALSE(fs::exists(nfo));
    EXPECT_EQ(mediatheque_verrouiller(*b.contexte)->reglage.corrections.at(ID).wikidata, "Q2");
}
