// The calendar's pure rules: address guard, links, vault form, token answers, sign-in helpers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "agenda/coffre.hpp"
#include "agenda/connexion.hpp"
#include "agenda/garde.hpp"
#include "agenda/ics.hpp"
#include "agenda/lecture.hpp"
#include "agenda/reglages.hpp"
#include "agenda/requetes.hpp"
#include "coquille/texte.hpp"

using namespace zizuze::agenda;
using json = nlohmann::json;

TEST(AgendaGarde, AdressesPrivees)
{
    struct Cas {
        const char* ip;
        bool privee;
    } cas[] = {
        {"172.15.255.255", false}, {"172.16.0.1", true},   {"100.63.255.255", false}, {"100.64.0.1", true},
        {"198.19.0.1", true},      {"198.20.0.1", false},  {"192.0.2.1", false},      {"255.255.255.255", true},
        {"127.0.0.1", true},       {"10.1.2.3", true},     {"169.254.1.1", true},     {"224.0.0.1", true},
        {"8.8.8.8", false},        {"::ffff:192.168.1.1", true}, {"2002:c0a8:0101::", true}, {"2002:0808:0808::", false},
        {"64:ff9b::7f00:1", true}, {"64:ff9b::808:808", false},  {"fec0::1", true},  {"fe80::1", true},
        {"::1.2.3.4", true},       {"2001:db8::1", false}, {"::", true}, {"::1", true}, {"fd00::1", true},
        {"ff02::1", true},         {"2a00:1450::1", false},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(ip_privee(c.ip), c.privee) << c.ip;
        sockaddr_storage s{};
        if (inet_pton(AF_INET, c.ip, &reinterpret_cast<sockaddr_in*>(&s)->sin_addr) == 1)
            s.ss_family = AF_INET;
        else {
            ASSERT_EQ(inet_pton(AF_INET6, c.ip, &reinterpret_cast<sockaddr_in6*>(&s)->sin6_addr), 1) << c.ip;
            s.ss_family = AF_INET6;
        }
        EXPECT_EQ(adresse_privee(reinterpret_cast<sockaddr*>(&s)), c.privee) << c.ip;
    }
}

TEST(AgendaGarde, HotesPrivesEtRedirections)
{
    for (const char* h : {"", "intranet", "imprimante.local.", "nas.home.arpa", "LOCALHOST", "a.localhost", "...",
                          "x.internal", "box.lan", "[::1]", "[fe80::1]", "127.0.0.1"})
        EXPECT_TRUE(hote_prive(h)) << h;
    for (const char* h : {"exemple.com", "exemple.com.", "calendar.google.com", "[2001:db8::1]", "192.0.2.7"})
        EXPECT_FALSE(hote_prive(h)) << h;

    std::vector<std::string> une{"https://a.exemple.com/"};
    EXPECT_TRUE(redirection_permise(5, une, "https://b.exemple.com/cal.ics"));
    EXPECT_FALSE(redirection_permise(5, une, "http://b.exemple.com/cal.ics"));
    EXPECT_FALSE(redirection_permise(5, une, "https://127.0.0.1/cal.ics"));
    EXPECT_FALSE(redirection_permise(5, une, "https://nas.local/cal.ics"));
    EXPECT_FALSE(redirection_permise(5, std::vector<std::string>(5, "https://a.exemple.com/"), "https://b.exemple.com/"));
    EXPECT_TRUE(redirection_permise(5, std::vector<std::string>(4, "https://a.exemple.com/"), "https://b.exemple.com/"));
    // A name that resolves only to the computer itself is refused at resolution.
    auto r = resoudre_public("localhost");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "adresse privée refusée");
}

TEST(AgendaIcs, NormalisationDesLiens)
{
    EXPECT_EQ(normaliser_lien_ics("  WEBCAL://Cal.Exemple.COM/a/./b/../x.ics?q=1 \n").value(),
              "https://cal.exemple.com/a/x.ics?q=1");
    EXPECT_EQ(normaliser_lien_ics("https://cal.exemple.com:443/x.ics").value(), "https://cal.exemple.com/x.ics");
    EXPECT_EQ(normaliser_lien_ics("https://cal.exemple.com:8443/x.ics").value(), "https://cal.exemple.com:8443/x.ics");
    for (const std::string& lien : std::vector<std::string>{"http://cal.exemple.com/x.ics", "https://moi@cal.exemple.com/x", "https://a:b@cal.exemple.com/",
                             "https://localhost/x.ics", "https://intranet/x.ics", "https://nas.local/x.ics",
                             "https://192.168.1.2/x.ics", "https://[fd00::1]/x.ics", "", "   ", "ftp://exemple.com/x",
                             "https://exemple.com/" + std::string(2030, 'a')})
        EXPECT_EQ(normaliser_lien_ics(lien).error(), "lien_invalide") << lien;
}

TEST(AgendaLecture, AdressesPermises)
{
    auto r = reglages_agenda();
    r.google_api = "https://www.googleapis.com";
    r.microsoft_graph = "https://graph.microsoft.com";
    reglages_agenda_essai(r);
    struct Cas {
        const char* fournisseur;
        std::string url;
        bool permise;
    } cas[] = {
        {"google", "https://www.googleapis.com/calendar/v3/users/me/calendarList", true},
        {"google", "https://www.googleapis.com/calendar/v3/users/me/calendarList/primary", true},
        {"google", "https://www.googleapis.com/calendar/v3/calendars/primary/events?timeMin=2026-01-01T00:00:00Z", true},
        {"google", "https://www.googleapis.com/calendar/v3/calendars/x/../../users/me/calendarList", true},
        {"google", "https://www.googleapis.com/calendar/v3/calendars/primary/acl", false},
        {"google", "https://www.googleapis.com:8443/calendar/v3/users/me/calendarList", false},
        {"google", "https://www.googleapis.com/calendar/v3/users/me/calendarList#x", false},
        {"google", "https://www.googleapis.com/calendar/v3/users/me/calendarList?q=a b", false},
        {"google", "https://www.googleapis.com/calendar/v3/users/me/calendarList?q=a\u00a0b", false},
        {"google", "http://www.googleapis.com/calendar/v3/users/me/calendarList", false},
        {"google", "https://graph.microsoft.com/v1.0/me/calendars", false},
        {"microsoft", "https://graph.microsoft.com/v1.0/me/calendars", true},
        {"microsoft", "https://graph.microsoft.com/v1.0/me/calendars/AAA/events?$top=50", true},
        {"microsoft", "https://graph.microsoft.com/v1.0/me/events", false},
        {"ics", "https://www.googleapis.com/calendar/v3/users/me/calendarList", false},
        {"google", "https://www.googleapis.com/calendar/v3/users/me/calendarList?" + std::string(4100, 'a'), false},
    };
    for (const auto& c : cas)
        EXPECT_EQ(url_agenda_permise(c.fournisseur, c.url), c.permise) << c.fournisseur << " " << c.url;
}

TEST(AgendaCoffre, FormeStockeeEtLecture)
{
    Compte g{"ab-12", "google:lea@exemple.com", "google", "Lea@Exemple.com", "a\"1", "r1", 42, std::nullopt};
    Compte i{"ab-12", "ics:0123456789abcdef", "ics", "cal.exemple.com", "", std::nullopt, 0, "https://cal.exemple.com/x"};
    auto t = coffre_en_texte({g, i});
    EXPECT_EQ(t, "{\"comptes\":[{\"utilisateur\":\"ab-12\",\"id\":\"google:lea@exemple.com\",\"fournisseur\":\"google\","
                 "\"libelle\":\"Lea@Exemple.com\",\"acces\":\"a\\\"1\",\"renouvellement\":\"r1\",\"expire_a\":42,"
                 "\"url_ics\":null},{\"utilisateur\":\"ab-12\",\"id\":\"ics:0123456789abcdef\",\"fournisseur\":\"ics\","
                 "\"libelle\":\"cal.exemple.com\",\"acces\":\"\",\"renouvellement\":null,\"expire_a\":0,"
                 "\"url_ics\":\"https://cal.exemple.com/x\"}]}");
    EXPECT_EQ(coffre_en_texte({}), "{\"comptes\":[]}");
    auto relu = coffre_depuis_texte(t + " \n");
    ASSERT_TRUE(relu);
    ASSERT_EQ(relu->size(), 2u);
    EXPECT_EQ((*relu)[0].acces, "a\"1");
    EXPECT_EQ((*relu)[1].url_ics, "https://cal.exemple.com/x");
    // Defaults for the optional keys; unknown keys ignored.
    auto min = coffre_depuis_texte(R"({"x":1,"comptes":[{"id":"a","fournisseur":"ics","libelle":"l","autre":2}]})");
    ASSERT_TRUE(min);
    EXPECT_EQ((*min)[0].utilisateur, "");
    EXPECT_EQ((*min)[0].expire_a, 0u);
    for (const char* faux : {"pas du json", R"({"comptes":{}})", R"({"comptes":[{"id":"a","fournisseur":"ics"}]})",
                             R"({"comptes":[{"id":"a","id":"b","fournisseur":"ics","libelle":"l"}]})",
                             R"({"comptes":[],"comptes":[]})",
                             R"({"comptes":[{"id":"a","fournisseur":"ics","libelle":"l","expire_a":-1}]})",
                             R"({"comptes":[{"id":"a","fournisseur":"ics","libelle":"l","expire_a":18446744073709551616}]})",
                             R"({"comptes":[]} x)", R"([])"})
        EXPECT_EQ(coffre_depuis_texte(faux).error(), "coffre_illisible") << faux;

    EXPECT_TRUE(agenda_compte_id_valide("google:léa@exemple.com"));
    EXPECT_TRUE(agenda_compte_id_valide(std::string(400, 'a')));
    EXPECT_FALSE(agenda_compte_id_valide(std::string(401, 'a')));
    EXPECT_FALSE(agenda_compte_id_valide("a\nb"));
    EXPECT_FALSE(agenda_compte_id_valide("a\u0085b"));
    EXPECT_FALSE(agenda_compte_id_valide(""));
    EXPECT_EQ(agenda_vue_compte(g).dump(), R"({"fournisseur":"google","id":"google:lea@exemple.com","libelle":"Lea@Exemple.com"})");
}

TEST(AgendaConnexion, JetonsEtRevendications)
{
    struct Cas {
        json reponse;
        std::uint64_t expire;
    } cas[] = {
        {{{"access_token", "a"}, {"expires_in", 100000}}, 1000 + 86400},
        {{{"access_token", "a"}, {"expires_in", "+120"}}, 1120},
        {{{"access_token", "a"}, {"expires_in", -5}}, 4600},
        {{{"access_token", "a"}, {"expires_in", 12.5}}, 4600},
        {{{"access_token", "a"}, {"expires_in", ""}}, 4600},
        {{{"access_token", "a"}}, 4600},
    };
    for (const auto& c : cas) {
        Compte k;
        k.renouvellement = "ancien";
        ASSERT_TRUE(agenda_lire_jetons(k, c.reponse, 1000)) << c.reponse.dump();
        EXPECT_EQ(k.expire_a, c.expire) << c.reponse.dump();
        EXPECT_EQ(k.renouvellement, "ancien");
    }
    Compte k;
    EXPECT_EQ(agenda_lire_jetons(k, json{{"access_token", ""}}, 1).error(), "reponse_sans_jeton");
    EXPECT_EQ(agenda_lire_jetons(k, nullptr, 1).error(), "reponse_sans_jeton");
    ASSERT_TRUE(agenda_lire_jetons(k, json{{"access_token", "n"}, {"refresh_token", "r2"}}, 1));
    EXPECT_EQ(k.renouvellement, "r2");

    auto charge = zizuze::coquille::base64url_sans_bourrage(R"({"oid":"0123456789abcdef","name":"Léa"})");
    auto v = agenda_charge_id_token("eyJhbGciOiJub25lIn0." + charge + "==.sig");
    ASSERT_TRUE(v);
    EXPECT_EQ(agenda_premiere_revendication(*v, {"email", "preferred_username", "upn"}), std::nullopt);
    EXPECT_EQ(agenda_premiere_revendication(*v, {"oid", "sub"}), "0123456789abcdef");
    EXPECT_FALSE(agenda_charge_id_token("sanspoint"));
    EXPECT_FALSE(agenda_charge_id_token("a.%%%.c"));

    EXPECT_TRUE(agenda_portees_accordees(PORTEE_GOOGLE, std::string(PORTEE_GOOGLE) + " openid"));
    EXPECT_FALSE(agenda_portees_accordees(PORTEE_GOOGLE, "https://www.googleapis.com/auth/calendar.calendarlist.readonly"));

    auto paires = decoder_formulaire("code=a%2Fb+c&&state=x&vide");
    ASSERT_EQ(paires.size(), 3u);
    EXPECT_EQ(paires[0].second, "a/b c");
    EXPECT_EQ(agenda_valeur_parametre(paires, "vide"), "");
    EXPECT_EQ(corps_formulaire({{"a b", "é&="}, {"c", "~-._"}}), "a%20b=%C3%A9%26%3D&c=~-._");

    // RFC 7636 appendix B.
    EXPECT_EQ(agenda_defi_pkce("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    auto h = agenda_texte_hasard(48);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->size(), 64u);
    EXPECT_EQ(agenda_texte_hasard(24)->size(), 32u);
}

namespace {

// One raw request to the loopback listener; the whole answer.
std::string envoyer(std::uint16_t port, const std::string& requete)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return "connexion impossible";
    (void)!::send(fd, requete.data(), requete.size(), MSG_NOSIGNAL);
    std::string r;
    char tampon[4096];
    for (ssize_t n; (n = ::recv(fd, tampon, sizeof tampon, 0)) > 0;)
        r.append(tampon, static_cast<std::size_t>(n));
    ::close(fd);
    return r;
}

} // namespace

TEST(AgendaConnexion, EcouteurDeBoucle)
{
    auto e = agenda_ecouter_boucle();
    ASSERT_TRUE(e) << e.error();
    const auto port = e->port;
    auto annule = std::make_shared<std::atomic<bool>>(false);
    std::string reponses[4];
    std::thread client([&] {
        reponses[0] = envoyer(port, "POST /?state=etat-1&code=c HTTP/1.1\r\n\r\n");
        reponses[1] = envoyer(port, std::string(8192, 'a'));
        reponses[2] = envoyer(port, "GET /autre?state=etat-1&code=c HTTP/1.1\r\n\r\n");
        reponses[3] = envoyer(port, "GET /?code=c%2B1&state=faux&state=etat-1 HTTP/1.1\r\nHost: x\r\n\r\n");
    });
    auto paires = agenda_attendre_retour(std::move(*e), "etat-1", annule);
    client.join();
    ASSERT_TRUE(paires) << paires.error();
    EXPECT_EQ(agenda_valeur_parametre(*paires, "code"), "c+1");
    const std::string refus = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 0\r\n"
                              "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reponses[i], refus) << i;
    EXPECT_TRUE(reponses[3].starts_with("HTTP/1.1 200 OK\r\n")) << reponses[3];
    EXPECT_NE(reponses[3].find("C\u2019est fait : tu peux fermer cette page et revenir dans ZIZUZE."), std::string::npos);
    // Listeners are closed once the wait ends.
    EXPECT_EQ(envoyer(port, "GET / HTTP/1.1\r\n\r\n"), "connexion impossible");

    // Deadline and cancel flag.
    auto e2 = agenda_ecouter_boucle();
    ASSERT_TRUE(e2);
    EXPECT_EQ(agenda_attendre_retour(std::move(*e2), "x", annule, std::chrono::seconds(1)).error(), "delai");
    auto e3 = agenda_ecouter_boucle();
    ASSERT_TRUE(e3);
    std::thread annuler([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        annule->store(true);
    });
    EXPECT_EQ(agenda_attendre_retour(std::move(*e3), "x", annule).error(), "annulee");
    annuler.join();
}
