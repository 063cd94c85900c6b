// The five share commands through the program's command table on the headless backend,
// with a music index written beforehand and the shares file in the data folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../../cadre/essai.hpp"
#include "ecrans/ecrans.hpp"
#include "musique/etat.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/index_json.hpp"
#include "musique/magasin/magasin.hpp"
#include "musique/partage/partages.hpp"
#include "support/environnement.hpp"
#include "comptes_essai.hpp"

using namespace zizuze;
using namespace zizuze::musique;
using namespace zizuze::musique::partage;
namespace fs = std::filesystem;
using nlohmann::json;

using essai_partage::AMI;
using essai_partage::PROPRIO;

namespace {


class CommandesPartages : public ::testing::Test {
protected:
    static test::ReglagesEssai reglages()
    {
        test::ReglagesEssai r;
        r.constructeur = [](cadre::Constructeur& c) { c.gerer<ecrans::Ecrans>().gerer<Musique>(); };
        return r;
    }
    test::AppliEssai essai{reglages()};
    fs::path fichier;

    void SetUp() override
    {
        IndexMusique index;
        index.dossiers = {"/M"};
        for (const auto* p : {"/M/A/x.mp3", "/M/y.mp3"}) {
            MorceauMusique m;
            m.chemin = p;
            m.id = musique_id_chemin(m.chemin);
            m.format = "mp3";
            index.titres.push_back(m);
        }
        auto dossier = dossier_musique();
        ASSERT_TRUE(dossier);
        fs::create_directories(*dossier);
        test::ecrire_fichier(*dossier / "index.json", index_vers_texte(index));
        fichier = dossier->parent_path() / "musique-partages.json";
        essai.fenetre("main");
        essai.fenetre("musique");
    }

    json appeler(const std::string& commande, json corps = json::object(), const std::string& fenetre = "main")
    {
        auto r = essai.appeler(fenetre, commande, std::move(corps));
        if (r.sorte == cadre::ReponseIpc::Sorte::erreur)
            return json{{"erreur", r.erreur}};
        return r.valeur;
    }
    json partage(const std::string& id, const std::string& cible)
    {
        return json{{"id", id}, {"destinataire", AMI}, {"cible", cible}, {"sorte", "dossier"}, {"telechargement", false}};
    }
};

TEST_F(CommandesPartages, VueEcritureRetraitTelechargementEtGarde)
{
    EXPECT_TRUE(appeler("musique_partages_etat", json::object(), "musique")["erreur"].is_string());
    auto vue = appeler("musique_partages_etat");
    ASSERT_TRUE(vue.contains("dossiers")) << vue.dump();
    EXPECT_EQ(vue["partages"], json::array());
    EXPECT_EQ(vue["compte"], nullptr);
    ASSERT_EQ(vue["dossiers"].size(), 2u);
    EXPECT_EQ(vue["dossiers"][0]["nom"], "M");
    EXPECT_EQ(vue["dossiers"][0]["titres"], 2);
    const auto cible = vue["dossiers"][1]["cible"].get<std::string>();
    EXPECT_FALSE(fs::exists(fichier));

    const std::string id = "0f0f0f0f-1111-2222-3333-444444444444";
    vue = appeler("musique_partages_ecrire", json{{"compte", PROPRIO}, {"partage", partage(id, cible)}});
    ASSERT_EQ(vue["partages"].size(), 1u) << vue.dump();
    EXPECT_EQ(vue["partages"][0]["dossier"], "M \u203a A");
    EXPECT_EQ(lire_partages_musique(fichier.parent_path()).partages.size(), 1u);
    EXPECT_EQ(appeler("musique_partages_ecrire", json{{"compte", PROPRIO}, {"partage", partage(id, "inconnu-12")}})["erreur"],
              "dossier inconnu de la bibliothèque");

    // Download right by an id in another case; an unknown id changes nothing.
    vue = appeler("musique_partages_telechargement", json{{"id", "0F0F0F0F-1111-2222-3333-444444444444"}, {"telechargement", true}});
    EXPECT_EQ(vue["partages"][0]["telechargement"], true);
    const auto date = fs::last_write_time(fichier);
    EXPECT_EQ(appeler("musique_partages_telechargement", json{{"id", AMI}, {"telechargement", false}}), vue);
    EXPECT_EQ(appeler("musique_partages_retirer", json{{"id", AMI}}), vue);
    EXPECT_EQ(fs::last_write_time(fichier), date);

    // The stored account in upper case covering every share: nothing written.
    std::string majuscules = PROPRIO;
    for (auto& c : majuscules)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(appeler("musique_partages_garder", json{{"compte", majuscules}, {"ids", {id}}}), vue);
    EXPECT_EQ(fs::last_write_time(fichier), date);
    json mille = json::array(), mille_un = json::array();
    for (int i = 0; i < 1001; ++i)
        (i < 1000 ? mille : mille_un).push_back(id);
    mille_un.insert(mille_un.end(), mille.begin(), mille.end());
    EXPECT_EQ(appeler("musique_partages_garder", json{{"compte", PROPRIO}, {"ids", mille_un}})["erreur"], "liste trop longue");
    EXPECT_EQ(appeler("musique_partages_garder", json{{"compte", PROPRIO}, {"ids", mille}})["partages"].size(), 1u);

    // Another account: only the new share stays. Then an empty list drops it.
    const std::string autre = "22222222-2222-3333-4444-555555555555";
    vue = appeler("musique_partages_ecrire",
                  json{{"compte", autre}, {"partage", partage("0f0f0f0f-1111-2222-3333-999999999999", cible)}});
    ASSERT_EQ(vue["partages"].size(), 1u);
    EXPECT_EQ(vue["compte"], autre);
    vue = appeler("musique_partages_garder", json{{"compte", autre}, {"ids", json::array()}});
    EXPECT_EQ(vue["partages"], json::array());
    EXPECT_TRUE(lire_partages_musique(fichier.parent_path()).partages.empty());
    EXPECT_EQ(appeler("musique_partages_retirer", json::object())["erreur"].is_string(), true);
}

} // namespace
