// The page's corrections of the saga grouping: each action's checks and change, and the
// command on a real media context (saved settings, refused actions leave them alone).
#include "mediatheque/reglages/sagas_edition.hpp"

#include "mediatheque/enregistrements/chargement.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace zizuze::mediatheque {
namespace {

using Json = nlohmann::json;
const std::string FILM = "0123456789abcdef0123456789ABCDEF";
const std::string FILM2 = "fedcba9876543210fedcba9876543210";

std::expected<ReglageSagas, std::string> essayer(ReglageSagas s, const Json& corps, std::uint64_t ms = 1000)
{
    if (auto r = saga_modifier(s, corps, ms); !r)
        return std::unexpected(r.error());
    return s;
}

// An action expected to pass: its failure is reported and the settings come back unchanged.
ReglageSagas appliquer(ReglageSagas s, const Json& corps, std::uint64_t ms = 1000)
{
    auto r = essayer(s, corps, ms);
    if (!r) {
        ADD_FAILURE() << corps.dump() << " : " << r.error();
        return s;
    }
    return *r;
}

TEST(SagasEdition, RefusSansChangement)
{
    ReglageSagas depart;
    depart.noms["wd:Q42"] = "Guide";
    struct Cas {
        Json corps;
        std::string erreur;
    };
    for (const auto& c : std::vector<Cas>{
             {{{"action", "Ordre"}, {"cle", "wd:Q42"}}, "action inconnue"},
             {Json::array({"ordre"}), "action inconnue"},
             {nullptr, "action inconnue"},
             {{{"action", 3}}, "action inconnue"},
             {{{"action", "ordre"}, {"cle", "table:marvel"}}, "saga invalide"},
             {{{"action", "renommer"}, {"cle", "wd:42"}, {"nom", "x"}}, "saga invalide"},
             {{{"action", "regrouper"}, {"cle", "wd:Q"}}, "saga invalide"},
             {{{"action", "regrouper"}, {"cle", "m:"}}, "saga invalide"},
             {{{"action", "regrouper"}, {"cle", "m:" + std::string(41, 'a')}}, "saga invalide"},
             {{{"action", "fusionner"}, {"cle", "wd:Q42"}, {"dans", " wd:Q42 "}}, "saga invalide"},
             {{{"action", "fusionner"}, {"cle", "wd:Q42"}}, "saga invalide"},
             {{{"action", "separer"}, {"media", FILM.substr(1)}}, "film invalide"},
             {{{"action", "reintegrer"}, {"media", FILM.substr(0, 31) + "g"}}, "film invalide"},
             // The film is checked before the name or the key.
             {{{"action", "rattacher"}, {"media", FILM.substr(1)}, {"cle", "bad"}}, "film invalide"},
             {{{"action", "rattacher"}, {"media", FILM}, {"nom", " \t "}}, "nom de saga vide"},
             {{{"action", "rattacher"}, {"media", FILM}, {"nom", {{"nom", "objet"}}}}, "nom de saga vide"},
             {{{"action", "rattacher"}, {"media", FILM}, {"cle", "wd:Qx"}}, "saga invalide"},
         }) {
        auto r = essayer(depart, c.corps);
        ASSERT_FALSE(r) << c.corps.dump();
        EXPECT_EQ(r.error(), c.erreur) << c.corps.dump();
    }
}

TEST(SagasEdition, Actions)
{
    ReglageSagas s;
    // Names: set, then removed by a blank one.
    s = appliquer(s, {{"action", " renommer "}, {"cle", " table:mcu "}, {"nom", "  Marvel\u0007 "}});
    EXPECT_EQ(s.noms, (std::map<std::string, std::string>{{"table:mcu", "Marvel"}}));
    s = appliquer(s, {{"action", "renommer"}, {"cle", "table:mcu"}, {"nom", "   "}});
    EXPECT_TRUE(s.noms.empty());

    // Orders: the film ids among the elements, at most 200; none left removes the order.
    Json medias = Json::array({"pas un id", 42, FILM});
    for (int i = 0; i < 250; ++i)
        medias.push_back(FILM2);
    s = appliquer(s, {{"action", "ordre"}, {"cle", "wd:Q42"}, {"medias", medias}});
    ASSERT_EQ(s.ordres["wd:Q42"].size(), 200u);
    EXPECT_EQ(s.ordres["wd:Q42"][0], FILM);
    s = appliquer(s, {{"action", "ordre"}, {"cle", "wd:Q42"}, {"medias", {"x", 1}}});
    EXPECT_TRUE(s.ordres.empty());

    // Taken out, then attached, then put back.
    s = appliquer(s, {{"action", "separer"}, {"media", FILM}});
    EXPECT_EQ(s.separes, std::set<std::string>{FILM});
    s = appliquer(s, {{"action", "rattacher"}, {"media", FILM}, {"cle", "wd:Q7"}});
    EXPECT_TRUE(s.separes.empty());
    EXPECT_EQ(s.rattaches[FILM], "wd:Q7");
    s = appliquer(s, {{"action", "reintegrer"}, {"media", FILM}});
    EXPECT_TRUE(s.rattaches.empty());
    EXPECT_TRUE(s.separes.empty());

    // A new saga of the user's own: its key from the name and the instant.
    s = appliquer(s, {{"action", "rattacher"}, {"media", FILM}, {"nom", " Mes films "}}, 1000);
    const std::string cle = s.rattaches[FILM];
    ASSERT_EQ(cle.size(), 18u);
    EXPECT_TRUE(cle.starts_with("m:"));
    EXPECT_EQ(cle.find_first_not_of("0123456789abcdef", 2), std::string::npos);
    EXPECT_EQ(s.noms[cle], "Mes films");
    EXPECT_EQ(cle, saga_cle_utilisateur("Mes films", 1000));
    EXPECT_NE(cle, saga_cle_utilisateur("Mes films", 1001));
    s = appliquer(s, {{"action", "rattacher"}, {"media", FILM2}, {"nom", "Mes films"}}, 1001);
    EXPECT_NE(s.rattaches[FILM2], cle);
    EXPECT_EQ(s.noms.size(), 2u);

    // Merges, and undoing one whatever the key.
    s = appliquer(s, {{"action", "fusionner"}, {"cle", "wd:Q1"}, {"dans", "table:starwars"}});
    EXPECT_EQ(s.fusions["wd:Q1"], "table:starwars");
    s = appliquer(s, {{"action", "defusionner"}, {"cle", "n'importe quoi"}});
    s = appliquer(s, {{"action", "defusionner"}, {"cle", "wd:Q1"}});
    EXPECT_TRUE(s.fusions.empty());

    // Grouping: only "oui": true groups again.
    for (const Json& oui : {Json(false), Json("true"), Json(1)}) {
        s = appliquer(s, {{"action", "regrouper"}, {"cle", "table:startrek"}, {"oui", oui}});
        EXPECT_EQ(s.non_groupees, std::set<std::string>{"table:startrek"});
    }
    s = appliquer(s, {{"action", "regrouper"}, {"cle", "table:startrek"}, {"oui", true}});
    EXPECT_TRUE(s.non_groupees.empty());
    s = appliquer(s, {{"action", "regrouper"}, {"cle", "wd:Q1234567890123"}});
    EXPECT_EQ(s.non_groupees.size(), 1u);
}

TEST(SagasEdition, RattachesBornes)
{
    ReglageSagas s;
    for (int i = 0; i < 20000; ++i) {
        char id[33];
        std::snprintf(id, sizeof id, "1%031x", i);
        s.rattaches[id] = "wd:Q1";
    }
    const std::string premier = s.rattaches.begin()->first;
    s = appliquer(s, {{"action", "rattacher"}, {"media", "f" + std::string(31, '0')}, {"cle", "wd:Q2"}});
    EXPECT_EQ(s.rattaches.size(), 20000u);
    EXPECT_FALSE(s.rattaches.contains(premier)); // the smallest film id went
    EXPECT_EQ(s.rattaches.rbegin()->second, "wd:Q2");
}

TEST(SagasEdition, CommandeEnregistreLesReglages)
{
    test::DossierTemporaire dossier{"zizuze-sagas"};
    ContexteMediatheque contexte{dossier.chemin()};
    auto lire = [&] {
        std::ifstream f(dossier / FICHIER_REGLAGE);
        return reglage_lire_json(std::string{std::istreambuf_iterator<char>(f), {}});
    };

    auto vue = regler_saga(contexte, {{"action", "renommer"}, {"cle", "wd:Q42"}, {"nom", "Guide"}}, "PC");
    ASSERT_TRUE(vue) << vue.error();
    EXPECT_TRUE(vue->contains("sagas")) << vue->dump();
    auto lu = lire();
    ASSERT_TRUE(lu) << lu.error();
    EXPECT_EQ(lu->sagas.noms.at("wd:Q42"), "Guide");

    auto refus = regler_saga(contexte, {{"action", "renommer"}, {"cle", "wd:Q"}, {"nom", "Autre"}}, "PC");
    ASSERT_FALSE(refus);
    EXPECT_EQ(refus.error(), "saga invalide");
    EXPECT_EQ(lire()->sagas, lu->sagas);
    EXPECT_EQ(mediatheque_verrouiller(contexte)->reglage.sagas, lu->sagas);

    // A save that fails keeps the change in memory and answers the save's text.
    std::filesystem::remove(dossier / FICHIER_REGLAGE);
    std::filesystem::create_directory(dossier / FICHIER_REGLAGE);
    auto echec = regler_saga(contexte, {{"action", "separer"}, {"media", FILM}}, "PC");
    ASSERT_FALSE(echec);
    EXPECT_FALSE(echec.error().empty());
    EXPECT_TRUE(mediatheque_verrouiller(contexte)->reglage.sagas.separes.contains(FILM));
}

} // namespace
} // namespace zizuze::mediatheque
