// TMDB requests against the fake TMDB (tests/faux), with a virtual clock for the pacing.
#include "faux/faux.hpp"
#include "internet/internet_essai.hpp"
#include "mediatheque/bases_en_ligne/tmdb.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using namespace zizuze::internet;
using namespace zizuze::mediatheque;
using nlohmann::json;
using testing::HasSubstr;

namespace {

const std::string cle_hexa = "0123456789abcdef0123456789ABCDEF";
const std::string jeton = "eyJhbGciOiJIUzI1NiJ9." + std::string(60, 'a') + ".signature_-";

struct Monde {
    zizuze::test::AutoriteEssai autorite;
    std::unique_ptr<zizuze::test::ServeurFaux> serveur;
    Monde()
    {
        ::setenv("SSL_CERT_FILE", autorite.certificat().c_str(), 1);
        serveur = std::make_unique<zizuze::test::ServeurFaux>(autorite.emettre(zizuze::test::noms_services_faux()));
        internet_essai_connecter_vers("api.themoviedb.org", serveur->port());
    }
};

Monde& monde()
{
    static Monde m;
    return m;
}

// A virtual clock: sleeping only moves it forward, and every sleep is written down.
struct HorlogeVirtuelle {
    std::mutex verrou;
    std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now();
    std::vector<std::chrono::nanoseconds> sommeils;

    void installer()
    {
        tmdb_essai_horloge(HorlogeTmdb{
            [this] {
                std::lock_guard g(verrou);
                return t;
            },
            [this](std::chrono::nanoseconds d) {
                std::lock_guard g(verrou);
                sommeils.push_back(d);
                t += d;
            }});
    }
    void avancer(std::chrono::nanoseconds d)
    {
        std::lock_guard g(verrou);
        t += d;
    }
};

class Tmdb : public testing::Test {
protected:
    HorlogeVirtuelle horloge;
    void SetUp() override
    {
        monde().serveur->vider_journal();
        tmdb_essai_cadence_vider();
        horloge.installer();
    }
    void TearDown() override { tmdb_essai_horloge(std::nullopt); }

    void scenario(json routes, std::string cle = cle_hexa)
    {
        monde().serveur->scenario({{"routes", routes}, {"tmdb", {{"cle", cle}}}});
    }
};

json reponse(int statut, std::string corps, json entetes = json::array())
{
    return {{"statut", statut}, {"corps", corps}, {"entetes", entetes}};
}

} // namespace

TEST(TmdbCle, Formes)
{
    std::string hexa32(32, 'a');
    EXPECT_TRUE(tmdb_cle_valide(cle_hexa));
    EXPECT_TRUE(tmdb_cle_valide("0123456789ABCDEF0123456789ABCDEF"));
    EXPECT_FALSE(tmdb_cle_valide(hexa32.substr(0, 31)));
    EXPECT_FALSE(tmdb_cle_valide(hexa32 + "a"));
    EXPECT_FALSE(tmdb_cle_valide(std::string(31, 'a') + "g"));
    auto jwt = [](std::size_t n) { return "eyJ" + std::string(n - 3, 'x'); };
    EXPECT_FALSE(tmdb_cle_valide(jwt(59)));
    EXPECT_TRUE(tmdb_cle_valide(jwt(60)));
    EXPECT_TRUE(tmdb_cle_valide(jwt(1200)));
    EXPECT_FALSE(tmdb_cle_valide(jwt(1201)));
    EXPECT_TRUE(tmdb_cle_valide(jeton));
    for (char c : {'+', '/', '=', ' '}) {
        std::string j = jwt(80);
        j[40] = c;
        EXPECT_FALSE(tmdb_cle_valide(j)) << c;
    }
    EXPECT_FALSE(tmdb_cle_valide("eyj" + std::string(70, 'x')));
}

TEST(TmdbCle, NettoyageEtMasque)
{
    EXPECT_EQ(tmdb_cle_nettoyer("  \"'` Bearer " + jeton + " `\"\u00a0"), jeton);
    EXPECT_EQ(tmdb_cle_nettoyer("bearer " + jeton), jeton);
    EXPECT_EQ(tmdb_cle_nettoyer("Bearer" + jeton), "Bearer" + jeton);
    EXPECT_EQ(tmdb_cle_nettoyer("BEARER " + jeton), "BEARER " + jeton);
    EXPECT_EQ(tmdb_cle_nettoyer("\u3000'" + cle_hexa + "'\t\n"), cle_hexa);
    EXPECT_EQ(tmdb_cle_nettoyer("  \"\"  "), "");

    EXPECT_EQ(masquer_cle("a 1234567 b 1234567", "1234567"), "a 1234567 b 1234567");
    EXPECT_EQ(masquer_cle("a 12345678 b 12345678", "12345678"), "a *** b ***");
    EXPECT_EQ(masquer_cle("api_key=" + cle_hexa + "&x", cle_hexa), "api_key=***&x");

    EXPECT_EQ(tmdb_erreur_texte(ErreurTmdb::refusee()), "clé refusée par TMDB");
    EXPECT_EQ(tmdb_erreur_texte(ErreurTmdb::attendre(7)), "TMDB demande d'attendre 7 s");
    EXPECT_EQ(tmdb_erreur_texte(ErreurTmdb::erreur("x")), "x");
}

TEST_F(Tmdb, FormeDesRequetes)
{
    scenario(json::array({{{"prefixe", "/3/search/movie"}, {"action", reponse(200, R"({"results":[]})")}}}));
    auto r = tmdb_requete(cle_hexa, "/search/movie", {{"query", "Le Fabuleux Destin d'Amélie"}, {"year", "2001"}});
    ASSERT_TRUE(std::holds_alternative<json>(r));
    EXPECT_EQ(std::get<json>(r)["results"], json::array());
    r = tmdb_requete(jeton, "/search/movie", {{"query", "Up"}});
    ASSERT_TRUE(std::holds_alternative<json>(r));

    auto journal = monde().serveur->journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0]["chemin"], "/3/search/movie?query=Le%20Fabuleux%20Destin%20d%27Am%C3%A9lie&year=2001&api_key=" + cle_hexa);
    EXPECT_FALSE(journal[0]["entetes"].contains("authorization"));
    EXPECT_EQ(journal[1]["chemin"], "/3/search/movie?query=Up");
    EXPECT_EQ(journal[1]["entetes"]["authorization"], "Bearer " + jeton);
    EXPECT_EQ(journal[1]["entetes"]["accept"], "application/json");
}

TEST_F(Tmdb, Statuts)
{
    scenario(json::array({
        {{"chemin", "/3/a?api_key=" + cle_hexa}, {"action", reponse(401, "{}")}},
        {{"chemin", "/3/b?api_key=" + cle_hexa}, {"action", reponse(404, "{}")}},
        {{"chemin", "/3/c?api_key=" + cle_hexa}, {"action", reponse(201, "{}")}},
        {{"chemin", "/3/d?api_key=" + cle_hexa}, {"action", reponse(200, "{pas du json")}},
        {{"chemin", "/3/e?api_key=" + cle_hexa}, {"action", {{"brut", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\ncourt"}}}},
        {{"chemin", "/3/f?api_key=" + cle_hexa},
         {"action", reponse(200, "{\"a\":" + std::string(1000000, '[') + std::string(1000000, ']') + "}")}},
    }));
    EXPECT_EQ(tmdb_requete(cle_hexa, "/a", {}), ReponseTmdb(ErreurTmdb::refusee()));
    EXPECT_EQ(tmdb_requete(cle_hexa, "/b", {}), ReponseTmdb(TmdbIntrouvable{}));
    EXPECT_EQ(tmdb_requete(cle_hexa, "/c", {}), ReponseTmdb(ErreurTmdb::erreur("TMDB : HTTP 201")));
    auto r = tmdb_requete(cle_hexa, "/d", {});
    ASSERT_TRUE(std::holds_alternative<ErreurTmdb>(r));
    EXPECT_THAT(std::get<ErreurTmdb>(r).texte, testing::StartsWith("JSON de TMDB illisible : "));
    EXPECT_EQ(tmdb_requete(cle_hexa, "/e", {}),
              ReponseTmdb(ErreurTmdb::erreur("api.themoviedb.org : réponse tronquée (5 / 9)")));
    EXPECT_EQ(tmdb_requete(cle_hexa, "/f", {}),
              ReponseTmdb(ErreurTmdb::erreur("JSON de TMDB illisible : trop de niveaux d'imbrication")));
}

TEST_F(Tmdb, DelaisDemandes)
{
    struct Cas {
        std::optional<std::string> valeur;
        std::uint64_t secondes;
    } cas[] = {{"0", 1}, {"+5", 5}, {"-5", 10}, {"5s", 10}, {"Wed, 21 Oct 2015 07:28:00 GMT", 10}, {"120", 60},
               {std::nullopt, 10}, {"", 10}, {"+", 10}, {"99999999999999999999999", 10}, {"60", 60}, {"1", 1}};
    for (const auto& c : cas) {
        json entetes = json::array();
        if (c.valeur)
            entetes.push_back({"Retry-After", *c.valeur});
        scenario(json::array({{{"prefixe", "/3/lent"}, {"action", reponse(429, "{}", entetes)}}}));
        EXPECT_EQ(tmdb_requete(cle_hexa, "/lent", {}), ReponseTmdb(ErreurTmdb::attendre(c.secondes)))
            << c.valeur.value_or("(aucun)");
    }
}

TEST_F(Tmdb, UneSeuleAttenteSur429)
{
    using namespace std::chrono;
    scenario(json::array({{{"prefixe", "/3/movie/1"},
                           {"suite", json::array({reponse(429, "{}", json::array({{"Retry-After", "120"}})),
                                                  reponse(200, R"({"id":1})")})}}}));
    auto r = tmdb_requete_attendre(cle_hexa, "/movie/1", {});
    ASSERT_TRUE(std::holds_alternative<json>(r));
    EXPECT_EQ(std::get<json>(r)["id"], 1);
    EXPECT_EQ(horloge.sommeils, std::vector<nanoseconds>{seconds(60)});

    // Twice 429: one wait, then the second answer goes back to the caller.
    horloge.sommeils.clear();
    scenario(json::array({{{"prefixe", "/3/movie/2"}, {"action", reponse(429, "{}", json::array({{"Retry-After", "3"}}))}}}));
    EXPECT_EQ(tmdb_requete_attendre(cle_hexa, "/movie/2", {}), ReponseTmdb(ErreurTmdb::attendre(3)));
    EXPECT_EQ(horloge.sommeils, std::vector<nanoseconds>{seconds(3)});
    EXPECT_EQ(monde().serveur->journal().size(), 4u);
}

TEST_F(Tmdb, Cadence35Par10Secondes)
{
    using namespace std::chrono;
    scenario(json::array({{{"prefixe", "/3/x"}, {"action", reponse(200, "{}")}}}));
    // 35 requests over 3.4 s of virtual time leave at once.
    for (int i = 0; i < 35; ++i) {
        ASSERT_TRUE(std::holds_alternative<json>(tmdb_requete(cle_hexa, "/x", {})));
        horloge.avancer(milliseconds(100));
    }
    EXPECT_TRUE(horloge.sommeils.empty());
    // The 36th waits until the first is 10 s old, plus 20 ms.
    ASSERT_TRUE(std::holds_alternative<json>(tmdb_requete(cle_hexa, "/x", {})));
    ASSERT_EQ(horloge.sommeils.size(), 1u);
    EXPECT_EQ(horloge.sommeils[0], seconds(10) - milliseconds(3500) + milliseconds(20));
    // The window then holds the 2nd to the 36th: the next one waits for the 2nd.
    ASSERT_TRUE(std::holds_alternative<json>(tmdb_requete(cle_hexa, "/x", {})));
    ASSERT_EQ(horloge.sommeils.size(), 2u);
    EXPECT_EQ(horloge.sommeils[1], milliseconds(100));
    EXPECT_EQ(monde().serveur->journal().size(), 37u);
}

TEST_F(Tmdb, VerificationDeLaCle)
{
    zizuze::test::DossierTemporaire donnees;
    scenario(json::array(), cle_hexa);
    EXPECT_EQ(tmdb_verifier_cle(donnees.chemin(), " '" + cle_hexa + "' "), json({{"ok", true}}));
    EXPECT_EQ(tmdb_verifier_cle(donnees.chemin(), std::string(32, 'b')), json({{"ok", false}, {"raison", "refusee"}}));
    EXPECT_EQ(tmdb_verifier_cle(donnees.chemin(), "abc"), json({{"ok", false}, {"raison", "forme"}}));
    EXPECT_EQ(tmdb_verifier_cle(std::nullopt, std::nullopt), json({{"ok", false}, {"raison", "absente"}}));

    scenario(json::array(), jeton);
    EXPECT_EQ(tmdb_verifier_cle(donnees.chemin(), "Bearer " + jeton), json({{"ok", true}}));

    struct Cas {
        json action;
        std::string raison;
        std::string journal;
    } cas[] = {
        {reponse(200, R"({"success":false})"), "refusee", ""},
        {reponse(200, R"([true])"), "refusee", ""},
        {reponse(404, "{}"), "reseau", "médiathèque : vérification de la clé TMDB : TMDB : réponse inattendue\n"},
        {reponse(403, "{}"), "reseau", "médiathèque : vérification de la clé TMDB : TMDB : HTTP 403\n"},
        {reponse(429, "{}", json::array({{"Retry-After", "2"}})), "reseau",
         "médiathèque : vérification de la clé TMDB : TMDB demande d'attendre 2 s\n"},
    };
    for (const auto& c : cas) {
        scenario(json::array({{{"prefixe", "/3/authentication"}, {"action", c.action}}}));
        testing::internal::CaptureStderr();
        auto verdict = tmdb_verifier_cle(donnees.chemin(), cle_hexa);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.journal);
        EXPECT_EQ(verdict, json({{"ok", false}, {"raison", c.raison}}));
    }
}
