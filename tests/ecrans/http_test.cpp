// The HTTP layer without sockets: head parsing, ranges, names, small parsers.
#include <arpa/inet.h>
#include <sys/socket.h>

#include "ecrans/http/adresses.hpp"
#include "ecrans/http/listes_catalogue.hpp"
#include "ecrans/http/medias.hpp"
#include "ecrans/http/noms_depot.hpp"
#include "ecrans/http/plage.hpp"
#include "ecrans/http/texte_unicode.hpp"
#include "ecrans/http/reponse.hpp"
#include "ecrans/http/requete.hpp"
#include "ecrans/http/entete_flux.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <fstream>
#include <thread>

using namespace zizuze::ecrans;
using zizuze::test::DossierTemporaire;

namespace {

// A stream fed from a list of pieces, recording what is written.
class FluxMemoire : public Flux {
public:
    std::deque<std::string> a_lire;
    std::string ecrit;
    std::chrono::milliseconds dernier_delai{0};
    std::expected<std::size_t, ErreurFlux> lire(char* t, std::size_t n) override
    {
        if (a_lire.empty())
            return std::size_t{0};
        auto& p = a_lire.front();
        if (p == "<delai>") {
            a_lire.pop_front();
            return std::unexpected(ErreurFlux{GenreErreurFlux::delai, "délai"});
        }
        const auto k = std::min(n, p.size());
        std::memcpy(t, p.data(), k);
        p.erase(0, k);
        if (p.empty())
            a_lire.pop_front();
        return k;
    }
    std::expected<void, ErreurFlux> ecrire_tout(std::string_view o) override
    {
        ecrit += o;
        return {};
    }
    std::expected<void, ErreurFlux> vider() override { return {}; }
    std::expected<void, ErreurFlux> regler_delai_lecture(std::chrono::milliseconds d) override
    {
        dernier_delai = d;
        return {};
    }
    void regler_echeance(std::optional<std::chrono::steady_clock::time_point>) override {}
};

} // namespace

TEST(LireRequete, LigneDeRequeteCheminEtParametres)
{
    auto r = lire_requete("GET /zizuze/v1/a+b%20c?x=1+2&&y&x=3&k%2B=%C3%A9 HTTP/1.1\r\nHost: a\r\n\r\nX-Vide:   v  ");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->methode, "GET");
    EXPECT_EQ(r->chemin, "/zizuze/v1/a+b c"); // a plus sign in a path stays a plus sign
    EXPECT_EQ(r->parametres.at("x"), "3");    // the later key wins
    EXPECT_EQ(r->parametres.at("y"), "");
    EXPECT_EQ(r->parametres.at("k+"), "é");
    EXPECT_EQ(r->entete("host"), "a");
    EXPECT_EQ(r->entete("x-vide"), "v"); // the empty line is skipped, not an end
    auto q = lire_requete("GET /?v=a+b HTTP/1.0");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->parametres.at("v"), "a b");
}

// One request object parsed again and again, as a kept-alive connection does: each parse
// gives what a fresh one gives, nothing of the request before it left behind.
TEST(LireRequete, RequeteReutiliseeCommeNeuve)
{
    const std::vector<std::string> suite{
        "GET /zizuze/v1/fichier?f=0123456789abcdef0123456789abcdef&x=1 HTTP/1.1\r\nHost: a\r\n"
        "Range: bytes=0-9\r\nX-Zizuze-Profil: pb1.unbilletassezlongpourletas",
        "GET /zizuze/v1/fichier?f=0123456789abcdef0123456789abcdef HTTP/1.1\r\nHost: a",
        "HEAD /i?b=2&a=1&b=3 HTTP/1.1\r\nHost: un-hote-au-nom-long.example\r\nA: 1\r\nB: 2\r\nC: 3",
        "GET /sans/rien HTTP/1.1",
        "GET  /illisible HTTP/1.1\r\nHost: a",
        "GET /%ZZ?x=1 HTTP/1.1",
        "POST /depot?n=%C3%A9t%C3%A9 HTTP/1.0\r\nContent-Length: 5\r\nHost: b",
    };
    RequeteLue reutilisee;
    for (const auto& tete : suite) {
        const auto neuve = lire_requete(tete);
        const auto dans = lire_requete_dans(tete, reutilisee);
        ASSERT_EQ(dans.has_value(), neuve.has_value()) << tete;
        if (!neuve) {
            EXPECT_EQ(dans.error(), neuve.error()) << tete;
            continue;
        }
        EXPECT_EQ(reutilisee.methode, neuve->methode) << tete;
        EXPECT_EQ(reutilisee.chemin, neuve->chemin) << tete;
        EXPECT_EQ(reutilisee.parametres, neuve->parametres) << tete;
        EXPECT_EQ(reutilisee.entetes, neuve->entetes) << tete;
    }
    EXPECT_EQ(reutilisee.parametres.at("n"), "été");
    EXPECT_FALSE(reutilisee.entete("range"));
}

// Every sequence judged the same wherever it falls against the eight-byte steps taken over
// plain ASCII, and whatever follows it.
TEST(LireRequete, Utf8ValideAToutePosition)
{
    const std::pair<std::string, bool> cas[] = {
        {"é", true},          {"😀", true},        {"\xE2\x80\xA8", true}, {"\xC0\x80", false},
        {"\xED\xA0\x80", false}, {"\xE2\x82", false},  {"\x80", false},        {"\xF4\x90\x80\x80", false},
        {"\xFF", false},      {"\x7F", true},
    };
    for (const auto& [sequence, valide] : cas)
        for (std::size_t avant = 0; avant < 18; ++avant)
            for (std::size_t apres = 0; apres < 10; ++apres) {
                const auto texte = std::string(avant, 'a') + sequence + std::string(apres, 'b');
                EXPECT_EQ(utf8_valide(texte), valide) << avant << " " << apres << " " << sequence.size();
            }
    EXPECT_TRUE(utf8_valide(""));
    EXPECT_TRUE(utf8_valide(std::string(64, 'a')));
    // Decoded query parts stay UTF-8 once escapes are undone, and plus signs become spaces.
    auto r = lire_requete("GET /a?x=%C3%A9+b&y=c+d&z=%C3 HTTP/1.1");
    EXPECT_FALSE(r);
    r = lire_requete("GET /é+è?x=%C3%A9+b&y=c+d HTTP/1.1");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->chemin, "/é+è");
    EXPECT_EQ(r->parametres.at("x"), "é b");
    EXPECT_EQ(r->parametres.at("y"), "c d");
}

TEST(LireRequete, RefusParStatut)
{
    const std::pair<std::string, std::uint16_t> cas[] = {
        {"GET  / HTTP/1.1", 400},           // two spaces
        {"get / HTTP/1.1", 400},            // lower-case method
        {"GET / HTTP/2", 505},
        {"GET / HTTP/1", 505},
        {"GET x HTTP/1.1", 400},            // target without "/"
        {"GET /%zz HTTP/1.1", 400},
        {"GET /?a=%4 HTTP/1.1", 400},
        {"GET /%ff HTTP/1.1", 400},         // not UTF-8 once decoded
        {"GET / HTTP/1.1\r\nSans deux points", 400},
        {"GET / HTTP/1.1\r\nNom espace: v", 400},
        {"GET / HTTP/1.1\r\n: v", 400},
        {"GET / HTTP/1.1 extra", 400},
        {std::string("GET /\xC3 HTTP/1.1"), 400},
    };
    for (const auto& [tete, statut] : cas) {
        auto r = lire_requete(tete);
        ASSERT_FALSE(r) << tete;
        EXPECT_EQ(r.error(), statut) << tete;
    }
}

TEST(LireRequete, SoixanteCinquiemeEnTete431)
{
    std::string tete = "GET / HTTP/1.1";
    for (int i = 0; i < 64; ++i)
        tete += "\r\nh" + std::to_string(i) + ": v";
    auto r = lire_requete(tete);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->entetes.size(), 64u);
    tete += "\r\nde-trop: v";
    EXPECT_EQ(lire_requete(tete).error(), 431);
}

TEST(LireEnteteRequete, FinDeTeteTailleEtEcheance)
{
    using namespace std::chrono;
    const auto loin = steady_clock::now() + seconds(15);
    {
        FluxMemoire f;
        f.a_lire = {"GET / HT", "TP/1.1\r\n\r", "\ncorps"};
        auto r = lire_entete_requete(f, loin);
        ASSERT_TRUE(std::holds_alternative<TeteLue>(r));
        EXPECT_EQ(std::get<TeteLue>(r).tete, "GET / HTTP/1.1");
        EXPECT_EQ(std::get<TeteLue>(r).reste, "corps");
    }
    {
        FluxMemoire f;
        f.a_lire = {std::string(20000, 'a')};
        EXPECT_EQ(std::get<std::uint16_t>(lire_entete_requete(f, loin)), 431);
    }
    {
        // The end of head came with more bytes in the same read: accepted despite the size.
        FluxMemoire f;
        std::string gros(16000, 'a');
        f.a_lire = {"GET / HTTP/1.1\r\nx: " + gros + "\r\n\r\n" + std::string(2000, 'b')};
        EXPECT_TRUE(std::holds_alternative<TeteLue>(lire_entete_requete(f, loin)));
    }
    {
        FluxMemoire f;
        f.a_lire = {"GET / HT", "<delai>"};
        EXPECT_EQ(std::get<std::uint16_t>(lire_entete_requete(f, loin)), 0);
        EXPECT_GE(f.dernier_delai, milliseconds(10));
        EXPECT_LE(f.dernier_delai, milliseconds(15000));
    }
    {
        FluxMemoire f;
        f.a_lire = {"GET / HT"};
        EXPECT_EQ(std::get<std::uint16_t>(lire_entete_requete(f, steady_clock::now() - seconds(1))), 408);
    }
}

TEST(Reponses, TeteCorpsEtEntetesParticuliers)
{
    FluxMemoire f;
    ASSERT_TRUE(envoyer_reponse(f, reponse_erreur(401, "jeton refusé"), false));
    EXPECT_EQ(f.ecrit, "HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json; charset=utf-8\r\n"
                       "Content-Length: 26\r\nWWW-Authenticate: Bearer\r\nConnection: close\r\n"
                       "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n\r\n{\"erreur\":\"jeton refusé\"}");
    FluxMemoire g;
    ASSERT_TRUE(envoyer_reponse(g, reponse_erreur(429, "x"), true));
    EXPECT_NE(g.ecrit.find("Retry-After: 300\r\n"), std::string::npos);
    EXPECT_TRUE(g.ecrit.ends_with("\r\n\r\n")); // HEAD: no body
    EXPECT_EQ(phrase_de_statut(426), "Upgrade Required");
    EXPECT_EQ(phrase_de_statut(500), "Internal Server Error");
    EXPECT_EQ(phrase_de_statut(418), "Internal Server Error");
    EXPECT_EQ(reponse_json(200, nlohmann::json{{"z", 1}, {"a", {{"y", 2}, {"b", 3}}}}).corps,
              "{\"a\":{\"b\":3,\"y\":2},\"z\":1}");
}

TEST(Reponses, GzipSelonAcceptEncoding)
{
    EXPECT_TRUE(accepte_gzip("br, GZIP;q=0.5"));
    EXPECT_TRUE(accepte_gzip("gzip"));
    EXPECT_FALSE(accepte_gzip("x-gzip, br"));
    EXPECT_FALSE(accepte_gzip("gzip;q=0"));
    EXPECT_FALSE(accepte_gzip("gzip; q=0.000"));
    EXPECT_TRUE(accepte_gzip("gzip;q=0, gzip"));

    auto requete = lire_requete("GET / HTTP/1.1\r\nAccept-Encoding: br, gzip").value();
    FluxMemoire court;
    auto issue = envoyer_json_compresse(court, requete, std::string(256, 'a'));
    EXPECT_TRUE(std::holds_alternative<ReponseEcrans>(issue)); // 256 bytes: never compressed
    FluxMemoire f;
    std::string texte = "[" + std::string(300, '1') + "]";
    issue = envoyer_json_compresse(f, requete, texte);
    ASSERT_TRUE(std::holds_alternative<DejaEnvoye>(issue));
    const auto corps = f.ecrit.substr(f.ecrit.find("\r\n\r\n") + 4);
    EXPECT_NE(f.ecrit.find("Content-Encoding: gzip"), std::string::npos);
    EXPECT_NE(f.ecrit.find("Content-Length: " + std::to_string(corps.size())), std::string::npos);
    // Decompress with the real gzip tool.
    DossierTemporaire d;
    zizuze::test::ecrire_fichier(d / "c.gz", corps);
    auto r = zizuze::test::executer({"gzip", "-dc", (d / "c.gz").string()});
    EXPECT_EQ(r.sortie, texte);
    auto tete = lire_requete("HEAD / HTTP/1.1\r\nAccept-Encoding: gzip").value();
    FluxMemoire h;
    envoyer_json_compresse(h, tete, texte);
    EXPECT_TRUE(h.ecrit.ends_with("\r\n\r\n"));
}

TEST(Reponses, CorpsPartageCompresseUneFois)
{
    CorpsPartage corps(std::string(256, 'a'));
    auto requete = lire_requete("GET / HTTP/1.1\r\nAccept-Encoding: gzip").value();
    FluxMemoire f;
    EXPECT_TRUE(std::holds_alternative<ReponseEcrans>(envoyer_corps_partage(f, requete, corps)));
    CorpsPartage long_corps(std::string(257, 'a'));
    std::vector<std::thread> fils;
    std::vector<const std::string*> vus(4);
    for (int i = 0; i < 4; ++i)
        fils.emplace_back([&, i] { vus[i] = long_corps.gzip().value().get(); });
    for (auto& t : fils)
        t.join();
    for (auto* v : vus)
        EXPECT_EQ(v, long_corps.gzip().value().get());
    FluxMemoire g;
    EXPECT_TRUE(std::holds_alternative<DejaEnvoye>(envoyer_corps_partage(g, requete, long_corps)));
}

TEST(Reponses, CorpsJson)
{
    const auto requete = [](std::string entetes) { return lire_requete("POST / HTTP/1.1" + entetes).value(); };
    struct Cas {
        std::string entetes;
        std::deque<std::string> flux;
        std::string debut;
        int statut; // 0: a JSON value
        std::string texte;
    };
    const Cas cas[] = {
        {"\r\nContent-Length: +4", {"null"}, "", 0, ""},
        {"\r\nContent-Length: 4\r\nTransfer-Encoding: chunked", {}, "", 411, "longueur exigée"},
        {"\r\nContent-Length: -1", {}, "", 411, "longueur exigée"},
        {"\r\nContent-Length: 1 2", {}, "", 411, "longueur exigée"},
        {"", {}, "", 411, "longueur exigée"},
        {"\r\nContent-Length: 65537", {}, "", 413, "corps trop long"},
        {"\r\nContent-Length: 1", {}, "[]", 413, "corps trop long"},
        {"\r\nContent-Length: 10", {"[1,"}, "", 400, "corps interrompu"},
        {"\r\nContent-Length: 0", {}, "", 400, "JSON illisible"},
        {"\r\nContent-Length: 5\r\nExpect: 100-Continue", {"[1,2]"}, "", 0, ""},
    };
    for (const auto& c : cas) {
        FluxMemoire f;
        f.a_lire = c.flux;
        auto r = lire_corps_json(f, requete(c.entetes), c.debut, 65536);
        if (c.statut == 0) {
            EXPECT_TRUE(std::holds_alternative<nlohmann::json>(r)) << c.entetes;
        } else {
            ASSERT_TRUE(std::holds_alternative<ReponseEcrans>(r)) << c.entetes;
            EXPECT_EQ(std::get<ReponseEcrans>(r).statut, c.statut) << c.entetes;
            EXPECT_EQ(std::get<ReponseEcrans>(r).corps, (nlohmann::json{{"erreur", c.texte}}.dump())) << c.entetes;
        }
        EXPECT_EQ(f.ecrit.find("100 Continue") != std::string::npos, c.entetes.find("Expect") != std::string::npos);
    }
    FluxMemoire f;
    f.a_lire = {"x"};
    auto r = lire_corps_json(f, requete("\r\nContent-Length: 65536"), std::string(65535, ' '), 65536);
    EXPECT_EQ(std::get<ReponseEcrans>(r).corps, (nlohmann::json{{"erreur", "JSON illisible"}}.dump()));
}

TEST(Plages, CasDuFichierDeDixOctets)
{
    const auto plage = [](std::optional<std::string_view> v, std::uint64_t taille) { return ecrans_plage(v, taille); };
    auto p = plage("bytes=0-", 10);
    ASSERT_TRUE(std::holds_alternative<PlageOctets>(p));
    EXPECT_EQ(std::get<PlageOctets>(p).fin, 9u);
    EXPECT_TRUE(std::holds_alternative<PlageInvalide>(plage("bytes=10-", 10)));
    EXPECT_TRUE(std::holds_alternative<SansPlage>(plage("bytes=0-1,3-4", 10)));
    EXPECT_TRUE(std::holds_alternative<SansPlage>(plage("bytes=5-2", 10)));
    EXPECT_TRUE(std::holds_alternative<SansPlage>(plage("octets=0-1", 10)));
    EXPECT_TRUE(std::holds_alternative<SansPlage>(plage("bytes=-", 10)));
    EXPECT_TRUE(std::holds_alternative<SansPlage>(plage(std::nullopt, 10)));
    p = plage(" bytes=+2-99 ", 10);
    EXPECT_EQ(std::get<PlageOctets>(p).debut, 2u);
    EXPECT_EQ(std::get<PlageOctets>(p).fin, 9u);
    p = plage("bytes=-3", 10);
    EXPECT_EQ(std::get<PlageOctets>(p).debut, 7u);
    p = plage("bytes=-30", 10);
    EXPECT_EQ(std::get<PlageOctets>(p).debut, 0u);
    EXPECT_TRUE(std::holds_alternative<PlageInvalide>(plage("bytes=-0", 10)));
    EXPECT_TRUE(std::holds_alternative<PlageInvalide>(plage("bytes=-5", 0)));
    EXPECT_TRUE(std::holds_alternative<SansPlage>(plage("bytes=99999999999999999999999-", 10)));
}

TEST(Outils, Categories)
{
    EXPECT_EQ(categorie_par_extension("Film.MKV"), "video");
    EXPECT_EQ(categorie_par_extension("a.heic"), "image");
    EXPECT_EQ(categorie_par_extension("a.opus"), "musique");
    EXPECT_EQ(categorie_par_extension("a.txt"), std::nullopt);
    EXPECT_EQ(categorie_par_extension("mp4"), std::nullopt);
}

TEST(Outils, NomsDeDepot)
{
    const std::pair<std::optional<std::string>, std::optional<std::string>> cas[] = {
        {"../../etc/passwd", std::nullopt},            // no extension left: refused later with 415
        {"C:\\Users\\moi\\photo.jpg", "photo.jpg"},
        {"...", std::nullopt},
        {".cache.jpg", std::nullopt},
        {"con.mp4", "_con.mp4"},
        {"COM1.mp4", "_COM1.mp4"},
        {"COM10.mp4", "COM10.mp4"},
        {"lpt\u00B9.jpg", "_lpt\u00B9.jpg"},
        {"vid\u00E9o.mp4. ", "vid\u00E9o.mp4"},
        {"a\u200Bb<c>.png", "abc.png"},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [entree, attendu] : cas) {
        auto n = ecrans_nom_depot(entree ? std::optional<std::string_view>(*entree) : std::nullopt);
        if (entree == "../../etc/passwd") {
            ASSERT_TRUE(n);
            EXPECT_EQ(*n, "passwd");
            EXPECT_FALSE(categorie_par_extension(*n));
            continue;
        }
        EXPECT_EQ(n, attendu) << entree.value_or("(aucun)");
    }
    // Long names are cut in bytes at a character boundary, the extension kept.
    std::string long_nom;
    for (int i = 0; i < 200; ++i)
        long_nom += "\u00E9";
    long_nom += ".mp4";
    auto n = ecrans_nom_depot(long_nom).value();
    EXPECT_LE(n.size(), 240u);
    EXPECT_TRUE(n.ends_with("\u00E9.mp4"));
    EXPECT_EQ(n.size(), 4u + 2 * ((240 - 4) / 2));
}

TEST(Outils, NomLibre)
{
    DossierTemporaire d;
    for (auto nom : {"photo.jpg", "photo (2).jpg", "notes", "archive.tar.gz"})
        zizuze::test::ecrire_fichier(d / nom, "x");
    EXPECT_EQ(nom_libre("photo.jpg", d.chemin()), "photo (3).jpg");
    EXPECT_EQ(nom_libre("notes", d.chemin()), "notes (2)");
    EXPECT_EQ(nom_libre("archive.tar.gz", d.chemin()), "archive.tar (2).gz");
    EXPECT_EQ(nom_libre("neuf.png", d.chemin()), "neuf.png");
}

TEST(Outils, OrdreClesEtVersions)
{
    std::vector<EntreeListe> e{{"Beta", "fichier"}, {"alpha", "fichier"}, {"zeta", "dossier"}};
    std::sort(e.begin(), e.end(), ordre_dossiers_puis_nom);
    EXPECT_EQ(e[0].nom, "zeta");
    EXPECT_EQ(e[1].nom, "alpha");
    EXPECT_FALSE(ordre_dossiers_puis_nom({"École", "f"}, {"école", "f"}));
    EXPECT_FALSE(ordre_dossiers_puis_nom({"école", "f"}, {"École", "f"}));

    nlohmann::json ids = nlohmann::json::array();
    for (int i = 0; i < 600; ++i)
        ids.push_back(std::string(32, 'a'));
    ids[0] = std::string(31, 'a') + "g";
    EXPECT_EQ(ecrans_cles_32(&ids)->size(), 500u);
    EXPECT_EQ(ecrans_cles_32(nullptr), std::nullopt);

    std::unordered_set<std::string> ensemble;
    ids_et_versions(ensemble, nlohmann::json::parse(R"([{"versions":[{"id":"a"},{"id":"b"},3]},{"id":7},"x"])"));
    EXPECT_EQ(ensemble, (std::unordered_set<std::string>{"a", "b"}));
}

TEST(Outils, AdressesPrivees)
{
    // Each address as text and as the bytes of its family, as the accept loop holds it.
    const struct {
        const char* texte;
        bool privee;
    } cas[] = {{"172.31.255.254", true}, {"172.16.0.1", true},   {"169.254.1.1", true},  {"127.0.0.1", true},
               {"10.2.3.4", true},       {"192.168.0.9", true},  {"::ffff:10.0.0.5", true},
               {"::ffff:192.168.1.2", true}, {"172.32.0.1", false}, {"172.15.255.255", false},
               {"192.169.0.1", false},   {"169.255.0.1", false}, {"11.0.0.1", false},    {"8.8.8.8", false},
               {"fe80::1", false},       {"::1", false},         {"::ffff:8.8.8.8", false}, {"::10.0.0.5", false},
               {"fd00::a00:5", false}};
    for (const auto& c : cas) {
        EXPECT_EQ(adresse_privee(c.texte), c.privee) << c.texte;
        std::array<std::uint8_t, 16> octets{};
        const int famille = std::string_view(c.texte).find(':') == std::string_view::npos ? AF_INET : AF_INET6;
        ASSERT_EQ(inet_pton(famille, c.texte, octets.data()), 1) << c.texte;
        EXPECT_EQ(adresse_privee(famille, octets), c.privee) << c.texte;
        // The bytes of an IPv4 address read as IPv6 are another address, never a mapped one.
        if (famille == AF_INET) {
            EXPECT_FALSE(adresse_privee(AF_INET6, octets)) << c.texte;
        }
    }
    EXPECT_FALSE(adresse_privee(AF_UNIX, std::array<std::uint8_t, 16>{10}));
}
