// The own HTTPS client against a real TLS server on 127.0.0.1 (tests/faux/faux_https.py)
// whose certificate comes from a test authority made at run time.
#include "faux/faux.hpp"
#include "internet/internet.hpp"
#include "internet/internet_essai.hpp"
#include "internet/internet_json.hpp"
#include "internet/internet_tls.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <openssl/evp.h>

using namespace zizuze::internet;
using nlohmann::json;
using testing::HasSubstr;
using zizuze::test::AutoriteEssai;
using zizuze::test::ServeurFaux;

namespace {

constexpr const char* hote = "faux.zizuze.test";

// One authority and one server for the whole executable: the TLS configuration is built once
// per process, so SSL_CERT_FILE must point at the test authority before the first request.
struct Monde {
    AutoriteEssai autorite;
    std::unique_ptr<ServeurFaux> serveur;
    Monde()
    {
        ::setenv("SSL_CERT_FILE", autorite.certificat().c_str(), 1);
        ::unsetenv("SSL_CERT_DIR");
        serveur = std::make_unique<ServeurFaux>(autorite.emettre(zizuze::test::noms_services_faux()));
        internet_essai_connecter_vers(hote, serveur->port());
    }
};

Monde& monde()
{
    static Monde m;
    return m;
}

// Routes of the fake: path -> action (see faux_https.py).
void routes(const std::vector<std::pair<std::string, json>>& table)
{
    json r = json::array();
    for (const auto& [chemin, action] : table)
        r.push_back({{"chemin", chemin}, {"action", action}});
    monde().serveur->scenario({{"routes", r}});
}

json brut(std::string octets, std::string fin = "propre")
{
    return {{"brut", std::move(octets)}, {"fin", std::move(fin)}};
}

std::string url(std::string_view chemin)
{
    return std::string("https://") + hote + std::string(chemin);
}

class Client : public testing::Test {
protected:
    void SetUp() override { monde().serveur->vider_journal(); }
};

} // namespace

TEST(AdresseHttps, FormesAcceptees)
{
    struct Cas {
        const char* adresse;
        const char* hote;
        const char* chemin;
    } cas[] = {
        {"https://exemple.org", "exemple.org", "/"},
        {"https://exemple.org/a/b?x=1", "exemple.org", "/a/b?x=1"},
        {"https://Exemple.ORG/%20", "Exemple.ORG", "/%20"},
    };
    for (const auto& c : cas) {
        auto a = internet_analyser_adresse(c.adresse);
        ASSERT_TRUE(a) << c.adresse;
        EXPECT_EQ(a->hote, c.hote);
        EXPECT_EQ(a->chemin, c.chemin);
    }
}

TEST(AdresseHttps, FormesRefusees)
{
    struct Cas {
        std::string adresse;
        std::string erreur;
    } cas[] = {
        {"http://exemple.org/", "seul https:// est permis"},
        {"HTTPS://exemple.org/", "seul https:// est permis"},
        {"https://hote:8443/x", "hôte invalide : hote:8443"},
        {"https://moi@hote/x", "hôte invalide : moi@hote"},
        {"https:///x", "hôte invalide : "},
        {"https://ho te/x", "hôte invalide : ho te"},
        {"https://hote\r\nX: y/", "hôte invalide : hote??X: y"},
        {"https://a\nb\x7f\x01\tc/", "hôte invalide : a?b???c"},
    };
    for (const auto& c : cas) {
        auto a = internet_analyser_adresse(c.adresse);
        ASSERT_FALSE(a) << c.adresse;
        EXPECT_EQ(a.error(), c.erreur);
    }
    // A path that would split the request line is refused before anything is written.
    for (std::string chemin : {std::string("/a b"), std::string("/a\r\nX-Injecte: 1"), std::string("/a\0b", 4), std::string("/a\x7f")}) {
        auto a = internet_analyser_adresse("https://exemple.org" + chemin);
        ASSERT_FALSE(a);
        EXPECT_THAT(a.error(), HasSubstr("chemin invalide"));
    }
}

TEST(Morceaux, Decodage)
{
    EXPECT_EQ(internet_lire_morceaux("4\r\nWiki\r\n5;x=1\r\npedia\r\n0\r\n\r\n").value(), "Wikipedia");
    EXPECT_EQ(internet_lire_morceaux("+A \r\n0123456789\r\n0\r\nTrailer: x\r\n\r\n").value(), "0123456789");
    struct Cas {
        std::string entree;
        std::string erreur;
    } cas[] = {
        {"", "morceau sans taille"},
        {"4\r\nWiki\r\n5;x=1\r\npedia\r\n", "morceau sans taille"},
        {"4\r\nWiki\r\n", "morceau sans taille"},
        {"9\r\nWiki\r\n", "morceau tronqué"},
        {"4\r\nWiki", "morceau tronqué"},
        {"4\r\nWikiX", "morceau tronqué"},
        {"zz\r\nWiki\r\n", "taille de morceau : chiffre invalide"},
        {"10000000000000000\r\n", "taille de morceau : nombre trop grand"},
        {"ffffffffffffffff\r\nab\r\n", "morceau tronqué"},
    };
    for (const auto& c : cas) {
        auto r = internet_lire_morceaux(c.entree);
        ASSERT_FALSE(r) << c.entree;
        EXPECT_EQ(r.error(), c.erreur) << c.entree;
    }
}

TEST_F(Client, CorpsParMorceauxEtLongueurs)
{
    routes({
        {"/morceaux", brut("HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n4\r\nWiki\r\n5;x=1\r\npedia\r\n0\r\n\r\n")},
        {"/long", brut("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789AB")},
        {"/court", brut("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234567")},
        {"/abc", brut("HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n01234567")},
        {"/statut", brut("HTTP/1.1 404 Not Found\r\nContent-Type : text/html\r\nsans deux points\r\nX-A: 1\r\nx-a:  2 \r\n"
                         "Content-Length: 3\r\n\r\nnon")},
        {"/illisible", brut("HTTP/1.1 abc\r\n\r\n")},
    });
    auto r = internet_get(url("/morceaux"), "*/*", 1000);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->corps, "Wikipedia");

    r = internet_get(url("/long"), "*/*", 1000);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->corps, "0123456789");

    r = internet_get(url("/court"), "*/*", 1000);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "faux.zizuze.test : réponse tronquée (8 / 10)");

    r = internet_get(url("/abc"), "*/*", 1000);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->corps, "01234567");

    r = internet_get(url("/statut"), "*/*", 1000);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->statut, 404);
    ListeEntetes attendues = {{"content-type", "text/html"}, {"x-a", "1"}, {"x-a", "2"}, {"content-length", "3"}};
    EXPECT_EQ(r->entetes, attendues);
    EXPECT_EQ(entete_valeur(r->entetes, "x-a"), "1");
    EXPECT_EQ(entete_valeur(r->entetes, "X-A"), std::nullopt);

    r = internet_get(url("/illisible"), "*/*", 1000);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "faux.zizuze.test : ligne de statut illisible");
}

// Large bodies are read over many TLS records straight into their reserved room, whose pages
// are made ready 2 MiB at a time: every byte must arrive in place, at a step's edge and across
// it, with a length or in chunks. The fake repeats the bytes 0..255.
TEST_F(Client, GrosCorpsOctetPourOctet)
{
    constexpr std::size_t pas = std::size_t(2) << 20;
    const struct {
        std::size_t taille;
        bool morceaux;
    } cas[] = {{pas, false}, {pas + 1, false}, {2 * pas + 4097, false}, {pas + 7, true}};
    for (const auto& c : cas) {
        routes({{"/gros", {{"statut", 200}, {"taille", c.taille}, {"chunked", c.morceaux}}}});
        auto r = internet_get(url("/gros"), "*/*", c.taille);
        ASSERT_TRUE(r) << r.error();
        ASSERT_EQ(r->corps.size(), c.taille);
        std::size_t faux = 0;
        while (faux < c.taille && static_cast<unsigned char>(r->corps[faux]) == (faux & 255))
            ++faux;
        EXPECT_EQ(faux, c.taille) << "premier octet faux, corps de " << c.taille << (c.morceaux ? " par morceaux" : "");
    }
}

TEST_F(Client, EnTetesLentsOuTropLongs)
{
    std::string geants = "HTTP/1.1 200 OK\r\n";
    while (geants.size() < 65537)
        geants += "X-Remplissage: " + std::string(100, 'a') + "\r\n";
    routes({
        {"/lent", {{"brut", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}, {"morceau", 3}, {"pause", 0.002}}},
        {"/geants", brut(geants)},
        {"/coupe", brut("HTTP/1.1 200 OK\r\nX-A", "coupee")},
    });
    auto r = internet_get(url("/lent"), "*/*", 10);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->corps, "ok");

    r = internet_get(url("/geants"), "*/*", 10);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "faux.zizuze.test : en-têtes trop longs");

    r = internet_get(url("/coupe"), "*/*", 10);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), HasSubstr("faux.zizuze.test : "));
}

TEST_F(Client, DelaiDeLaRequete)
{
    // Every byte comes well within the read time-out, but the whole takes too long.
    routes({{"/goutte", {{"brut", "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n" + std::string(40, 'x')},
                         {"morceau", 1},
                         {"pause", 0.05}}}});
    internet_essai_delai_requete(std::chrono::milliseconds(800));
    auto r = internet_get(url("/goutte"), "*/*", 100);
    internet_essai_delai_requete(std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "faux.zizuze.test : délai dépassé");
}

TEST_F(Client, FinSansMessageTls)
{
    routes({
        {"/entier", brut("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nentier", "coupee")},
        {"/morceaux", brut("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", "coupee")},
        {"/sans-longueur", brut("HTTP/1.1 200 OK\r\n\r\ndebut", "coupee")},
        {"/sans-longueur-propre", brut("HTTP/1.1 200 OK\r\n\r\ntout")},
    });
    // The whole announced body arrived: a normal end.
    auto r = internet_get(url("/entier"), "*/*", 100);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->corps, "entie");
    r = internet_get(url("/morceaux"), "*/*", 100);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->corps, "ok");
    // Without a length, only the TLS closing message proves the body whole.
    r = internet_get(url("/sans-longueur"), "*/*", 100);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), HasSubstr("faux.zizuze.test : réponse tronquée"));
    r = internet_get(url("/sans-longueur-propre"), "*/*", 100);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->corps, "tout");
}

TEST_F(Client, Plafond)
{
    routes({
        {"/gros", {{"statut", 200}, {"taille", 200000}}},
        {"/gros-morceaux", {{"statut", 200}, {"taille", 5000}, {"chunked", true}}},
    });
    auto r = internet_get(url("/gros"), "*/*", 200000);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->corps.size(), 200000u);
    // Stopped while reading (past cap + 64 KiB), and after decoding (past the cap).
    r = internet_get(url("/gros"), "*/*", 100000);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "faux.zizuze.test : réponse trop grosse");
    r = internet_get(url("/gros"), "*/*", 199999);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "faux.zizuze.test : réponse trop grosse");
    r = internet_get(url("/gros-morceaux"), "*/*", 4999);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "faux.zizuze.test : réponse trop grosse");
}

TEST_F(Client, Redirections)
{
    auto vers = [](std::string lieu) {
        return brut("HTTP/1.1 302 Found\r\nLocation: " + lieu + "\r\nContent-Length: 0\r\n\r\n");
    };
    routes({
        {"/r1", vers("/r2")},
        {"/r2", vers(url("/r3"))},
        {"/r3", vers("/fin")},
        {"/fin", brut("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nfin")},
        {"/r0", vers("/r1")},
        {"/http", vers("http://faux.zizuze.test/fin")},
        {"/relatif", vers("fin")},
        {"/vide", brut("HTTP/1.1 301 Moved\r\nContent-Length: 0\r\n\r\n")},
        {"/saut", vers("https://hote\nX-Faux: 1/fin")},
    });
    auto r = internet_get(url("/r1"), "*/*", 100);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->corps, "fin");
    auto journal = monde().serveur->journal();
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[3]["chemin"], "/fin");
    EXPECT_EQ(journal[3]["hote"], hote);

    r = internet_get(url("/r0"), "*/*", 100);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "trop de redirections");
    // A lone line feed in the header value is not repeated in the error text.
    r = internet_get(url("/saut"), "*/*", 100);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "hôte invalide : hote?X-Faux: 1");

    for (const char* chemin : {"/http", "/relatif", "/vide"}) {
        r = internet_get(url(chemin), "*/*", 100);
        ASSERT_TRUE(r) << r.error();
        EXPECT_GE(r->statut, 301);
        EXPECT_LE(r->statut, 302);
    }
    // With an Authorization value, no redirect is followed (the token stays with its host).
    r = internet_get(url("/r1"), "*/*", 100, "Bearer secret");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->statut, 302);

    auto j = internet_get_json(url("/vide"));
    ASSERT_FALSE(j);
    EXPECT_EQ(j.error(), "HTTP 301");
}

TEST_F(Client, FormeDeLaRequete)
{
    routes({{"/q?x=1", brut("HTTP/1.1 204 No Content\r\n\r\n")}});
    auto r = internet_get(url("/q?x=1"), "application/json", 100, "Bearer abc");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->statut, 204);
    auto journal = monde().serveur->journal();
    ASSERT_EQ(journal.size(), 1u);
    const auto& e = journal[0]["entetes"];
    EXPECT_EQ(e["host"], hote);
    EXPECT_EQ(e["user-agent"], internet_agent_utilisateur());
    EXPECT_THAT(internet_agent_utilisateur(), testing::StartsWith("ZIZUZE-PC/1.1.81 ("));
    EXPECT_EQ(e["accept"], "application/json");
    EXPECT_EQ(e["accept-encoding"], "identity");
    EXPECT_EQ(e["connection"], "close");
    EXPECT_EQ(e["authorization"], "Bearer abc");

    auto j = internet_get_json(url("/q?x=1"));
    ASSERT_FALSE(j);
    EXPECT_EQ(j.error(), "HTTP 204");
    EXPECT_FALSE(monde().serveur->journal()[1]["entetes"].contains("authorization"));
}

TEST_F(Client, Json)
{
    routes({
        {"/ok", {{"statut", 200}, {"corps", R"({"a":[1,2]})"}}},
        {"/casse", {{"statut", 200}, {"corps", R"({"a":)"}}},
    });
    auto j = internet_get_json(url("/ok"));
    ASSERT_TRUE(j) << j.error();
    EXPECT_EQ((*j)["a"][1], 2);
    j = internet_get_json(url("/casse"));
    ASSERT_FALSE(j);
    EXPECT_THAT(j.error(), testing::StartsWith("JSON illisible : "));
}

TEST_F(Client, JsonTropImbrique)
{
    auto imbrique = [](std::size_t n, std::string milieu = "") {
        std::string t;
        for (std::size_t i = 0; i < n; ++i)
            t += i % 2 ? "{\"a\":" : "[";
        t += milieu.empty() ? "1" : milieu;
        for (std::size_t i = n; i-- > 0;)
            t += i % 2 ? "}" : "]";
        return t;
    };
    // Brackets inside strings (escaped quotes included) are no nesting.
    const std::string crochets = "\"\\\"" + std::string(1000, '[') + "\"";
    struct Cas {
        std::string corps;
        bool accepte;
    } cas[] = {
        {imbrique(64), true},
        {imbrique(60, crochets), true},
        {imbrique(65), false},
        {std::string(2000000, '[') + std::string(2000000, ']'), false},
        {std::string(2000000, '['), false},
    };
    for (std::size_t i = 0; i < std::size(cas); ++i) {
        routes({{"/profond", {{"statut", 200}, {"corps", cas[i].corps}}}});
        auto j = internet_get_json(url("/profond"));
        if (cas[i].accepte) {
            EXPECT_TRUE(j) << i << " " << j.error();
        } else {
            ASSERT_FALSE(j) << i;
            EXPECT_EQ(j.error(), "JSON illisible : trop de niveaux d'imbrication") << i;
        }
    }
}

TEST_F(Client, CertificatsRefuses)
{
    // A server whose certificate comes from an authority we do not trust.
    AutoriteEssai etrangere("Autorite etrangere");
    ServeurFaux autre(etrangere.emettre({"etranger.zizuze.test"}), json::object());
    internet_essai_connecter_vers("etranger.zizuze.test", autre.port());
    auto r = internet_get("https://etranger.zizuze.test/", "*/*", 100);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), HasSubstr("etranger.zizuze.test : "));
    EXPECT_THAT(r.error(), HasSubstr("certificate verify failed"));
    EXPECT_TRUE(autre.journal().empty());

    // A trusted certificate that does not name the host.
    internet_essai_connecter_vers("ailleurs.zizuze.test", monde().serveur->port());
    r = internet_get("https://ailleurs.zizuze.test/", "*/*", 100);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), HasSubstr("certificate verify failed"));

    // A wildcard stands for a whole label only.
    ServeurFaux joker(monde().autorite.emettre({"pa*.zizuze.test", "*.joker.zizuze.test"}),
                      json{{"routes", json::array({{{"chemin", "/"}, {"action", brut("HTTP/1.1 204 Vide\r\n\r\n")}}})}});
    internet_essai_connecter_vers("partiel.zizuze.test", joker.port());
    internet_essai_connecter_vers("a.joker.zizuze.test", joker.port());
    r = internet_get("https://partiel.zizuze.test/", "*/*", 100);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), HasSubstr("certificate verify failed"));
    r = internet_get("https://a.joker.zizuze.test/", "*/*", 100);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->statut, 204);

    // Nothing listening.
    internet_essai_connecter_vers("ferme.zizuze.test", 1);
    r = internet_get("https://ferme.zizuze.test/", "*/*", 100);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), testing::StartsWith("ferme.zizuze.test : "));

    r = internet_get("https://nom_invalide-.zizuze.test/", "*/*", 100);
    ASSERT_FALSE(r);
}

TEST_F(Client, AdressesEssayeesTourATour)
{
    // The first address refuses (as an unreachable IPv6 often does): the next one serves.
    routes({{"/", brut("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")}});
    internet_essai_connecter_vers("faux.zizuze.test", std::vector<std::uint16_t>{1, 1, monde().serveur->port()});
    auto r = internet_get(url("/"), "*/*", 100);
    internet_essai_connecter_vers(hote, monde().serveur->port());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->corps, "ok");
}

TEST(Dicter, ReponsesDeTranscription)
{
    EXPECT_EQ(dicter_champ_texte(std::nullopt, nlohmann::json{{"texte", "bonjour"}}), "bonjour");
    EXPECT_EQ(dicter_champ_texte(std::nullopt, nlohmann::json{{"texte", 3}}), std::nullopt);
    EXPECT_EQ(dicter_champ_texte(std::nullopt, nlohmann::json::array({"texte"})), std::nullopt);
    EXPECT_EQ(dicter_champ_texte("déjà", nlohmann::json{{"texte", "bonjour"}}), "déjà");
    auto illisible = dicter_reponse_illisible(std::unexpected(std::string("parse error at 1")));
    ASSERT_FALSE(illisible);
    EXPECT_EQ(illisible.error(), "réponse de Whisper illisible");
    EXPECT_EQ(dicter_reponse_illisible(nlohmann::json(1)).value(), 1);
}

TEST(ConfigTls, RacinesIllisibles)
{
    zizuze::test::DossierTemporaire d;
    zizuze::test::ecrire_fichier(d / "casse.pem",
                                 "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    const char* ancien = std::getenv("SSL_CERT_FILE");
    std::string garde = ancien ? ancien : "";
    ::setenv("SSL_CERT_FILE", (d / "casse.pem").c_str(), 1);
    auto c = internet_config_tls_creer();
    ::setenv("SSL_CERT_FILE", (d / "absent.pem").c_str(), 1);
    auto c2 = internet_config_tls_creer();
    if (ancien)
        ::setenv("SSL_CERT_FILE", garde.c_str(), 1);
    else
        ::unsetenv("SSL_CERT_FILE");
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error(), "aucun certificat de confiance sur ce système (1 ignorés)");
    ASSERT_FALSE(c2);
    EXPECT_EQ(c2.error(), "aucun certificat de confiance sur ce système (0 ignorés)");
}

namespace {

std::string sha256_hexa(std::string_view d)
{
    unsigned char o[32];
    unsigned int n = 0;
    EVP_Digest(d.data(), d.size(), o, &n, EVP_sha256(), nullptr);
    std::string h;
    for (unsigned i = 0; i < n; ++i) {
        static const char* x = "0123456789abcdef";
        h += x[o[i] >> 4];
        h += x[o[i] & 15];
    }
    return h;
}

std::string motif(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = char(i & 0xFF);
    return s;
}

// Connects, requests and reads the headers, as the package installer does.
FluxTls ouvrir(const std::string& chemin, std::string& debut)
{
    auto flux = internet_connecter(hote);
    EXPECT_TRUE(flux) << flux.error();
    EXPECT_TRUE(internet_requete_get(*flux, hote, chemin, "*/*", std::nullopt));
    auto e = internet_lire_entetes(*flux);
    EXPECT_TRUE(e);
    debut = e->debut_corps;
    return std::move(*flux);
}

} // namespace

TEST_F(Client, TelechargementVerifie)
{
    const std::size_t taille = 700000;
    std::string attendu = motif(taille);
    std::string empreinte = sha256_hexa(attendu);
    routes({
        {"/paquet", {{"statut", 200}, {"taille", taille}}},
        {"/paquet-coupe", {{"statut", 200}, {"taille", taille}, {"sans_longueur", true}, {"fin", "coupee"}}},
        {"/sans-fin", {{"statut", 200}, {"taille", std::uint64_t(1) << 30}}},
    });
    zizuze::test::DossierTemporaire d;
    std::string debut;

    // Upper-case digest accepted; progress counts the bytes already received.
    auto flux = ouvrir("/paquet", debut);
    std::vector<std::uint64_t> progres;
    std::string majuscules = empreinte;
    for (char& c : majuscules)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    auto r = internet_telecharger_verifie(d / "p.part", debut, flux,
                                          [&](std::uint64_t n, std::optional<std::uint64_t> t) {
                                              progres.push_back(n);
                                              EXPECT_EQ(t, taille);
                                          },
                                          taille, majuscules, d / "p.bin");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(zizuze::test::lire_fichier(d / "p.bin"), attendu);
    EXPECT_FALSE(std::filesystem::exists(d / "p.part"));
    ASSERT_FALSE(progres.empty());
    EXPECT_EQ(progres.back(), taille);
    EXPECT_GT(progres.front(), debut.size());

    // Wrong digest: the partial file stays.
    flux = ouvrir("/paquet", debut);
    r = internet_telecharger_verifie(d / "q.part", debut, flux, nullptr, taille, std::string(64, '0'), d / "q.bin");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "empreinte inattendue (" + empreinte.substr(0, 16) + "…)");
    EXPECT_TRUE(std::filesystem::exists(d / "q.part"));
    EXPECT_FALSE(std::filesystem::exists(d / "q.bin"));

    // Size differs from the expected one.
    flux = ouvrir("/paquet", debut);
    r = internet_telecharger_verifie(d / "q.part", debut, flux, nullptr, taille + 1, empreinte, d / "q.bin");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "téléchargement incomplet (" + std::to_string(taille) + " octets)");

    // More than expected: refused before it is written (a 1 GiB answer is not read through),
    // the partial file removed.
    struct Trop {
        const char* chemin;
        std::uint64_t attendu;
    } trop[] = {{"/paquet", taille - 1}, {"/sans-fin", 1000}, {"/sans-fin", 0}};
    for (const auto& t : trop) {
        flux = ouvrir(t.chemin, debut);
        r = internet_telecharger_verifie(d / "t.part", debut, flux, nullptr, t.attendu, empreinte, d / "t.bin");
        ASSERT_FALSE(r) << t.attendu;
        EXPECT_EQ(r.error(), "téléchargement plus gros que prévu (plus de " + std::to_string(t.attendu) + " octets)");
        EXPECT_FALSE(std::filesystem::exists(d / "t.part"));
        EXPECT_FALSE(std::filesystem::exists(d / "t.bin"));
    }

    // No size given and the connection cut without the TLS closing message: incomplete,
    // even though every byte happens to be there.
    flux = ouvrir("/paquet-coupe", debut);
    r = internet_telecharger_verifie(d / "c.part", debut, flux, nullptr, std::nullopt, empreinte, d / "c.bin");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "téléchargement incomplet (" + std::to_string(taille) + " octets)");
}
