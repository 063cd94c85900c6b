// The relay end to end on loopback: the control loop against the fake relay service, and
// requests from the fake phone that speaks TLS to our server through the tunnels.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "ecrans/certificat.hpp"
#include "ecrans/contexte.hpp"
#include "ecrans/extensions.hpp"
#include "relais/boucle.hpp"
#include "relais/branchement.hpp"
#include "relais/requete_relais.hpp"
#include "musique/partage/catalogue.hpp"
#include "musique/partage/partages.hpp"
#include "musique/partage/service_lan.hpp"
#include "support/environnement.hpp"
#include "faux/faux.hpp"
#include "relais_faux.hpp"
#include "support/lancement.hpp"

namespace fs = std::filesystem;
using namespace zizuze;
using namespace zizuze::ecrans;
using namespace zizuze::relais;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

constexpr const char* PROPRIO = "1111aaaa-2222-3333-4444-55555555bbbb";
constexpr const char* AUTRE = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";

std::string flux_id(int n)
{
    return fmt::format("{:032x}", n);
}

struct Reponse {
    std::string statut_ligne;
    std::string tete;
    json corps;
};

Reponse lire_reponse(const json& tunnel)
{
    const auto octets = coquille::base64_decoder(tunnel.value("reponse_b64", ""));
    std::string texte(octets ? octets->begin() : coquille::Octets{}.begin(), octets ? octets->end() : coquille::Octets{}.end());
    Reponse r;
    const auto fin = texte.find("\r\n\r\n");
    r.tete = texte.substr(0, fin);
    r.statut_ligne = texte.substr(0, texte.find("\r\n"));
    if (fin != std::string::npos)
        r.corps = json::parse(texte.substr(fin + 4), nullptr, false);
    return r;
}

class Relais : public ::testing::Test {
protected:
    test::EnvironnementIsole env;
    std::shared_ptr<ContexteServeur> c = std::make_shared<ContexteServeur>();
    std::thread boucle;
    std::string adresse;
    std::mutex verrou;
    std::vector<double> delais; // seconds asked of the wait hook

    void SetUp() override
    {
        auto cert = nouveau_certificat(static_cast<std::int64_t>(std::time(nullptr)));
        ASSERT_TRUE(cert) << cert.error();
        auto tls = config_tls_ecrans(*cert);
        ASSERT_TRUE(tls) << tls.error();
        c->tls = *tls;
        c->jeton_lecture = "lecture-" + coquille::jeton_hasard();
        c->jeton_depot = "depot-" + coquille::jeton_hasard();
        c->nom_pc = "PC d'essai";
        c->nom_partage = "Vidéos";
        c->depot = true;
        c->actif = true;
        c->cle_billets = std::make_shared<DetenteurCleBillets>();
        const auto donnees = env.home() / "donnees";
        fs::create_directories(donnees);
        auto servie = std::make_shared<musique::partage::EtatPartageMusique>();
        servie->fournisseur.dossier_donnees = [donnees]() -> std::expected<fs::path, std::string> { return donnees; };
        musique::partage::servir_musique(*c, servie);
        ASSERT_TRUE(musique::partage::ecrire_partages_musique(donnees, musique::partage::PartagesMusique{{}, PROPRIO}));
    }

    void TearDown() override
    {
        c->arret->store(true);
        if (boucle.joinable())
            boucle.join();
    }

    // The loop on its thread; `apres_attente` sees each delay asked (after it was recorded).
    void lancer(const std::string& adr, std::function<void(std::size_t)> apres_attente = {})
    {
        adresse = adr;
        EntreesBoucle e;
        e.configuration = [adr] { return std::optional<ConfigurationRelais>(ConfigurationRelais{adr, "pr2.essai"}); };
        e.arret = c->arret;
        e.gestionnaire = [ctx = c](Tunnel t, const std::string& client) { traiter_requete_relais(ctx, std::move(t), client); };
        e.attendre = [this, apres_attente](std::chrono::nanoseconds d) {
            std::size_t n;
            {
                std::lock_guard g(verrou);
                delais.push_back(std::chrono::duration<double>(d).count());
                n = delais.size();
            }
            if (apres_attente)
                apres_attente(n);
            std::this_thread::sleep_for(20ms);
        };
        boucle = std::thread([e = std::move(e)]() mutable { relais_boucle(std::move(e)); });
    }

    std::vector<double> delais_vus()
    {
        std::lock_guard g(verrou);
        return delais;
    }

    static std::string requete(const std::string& chemin, const std::string& autorisation,
                               const std::string& methode = "GET")
    {
        std::string r = methode + " " + chemin + " HTTP/1.1\r\nHost: pc\r\n";
        if (!autorisation.empty())
            r += "Authorization: " + autorisation + "\r\n";
        return r + "\r\n";
    }
};

} // namespace

TEST_F(Relais, RequetesParLesTunnelsAvecLesReglesDuRelais)
{
    const json telephone{
        {flux_id(1), {{"client", PROPRIO}, {"requete", requete("/zizuze/v1/info", "Bearer " + c->jeton_depot)}}},
        {flux_id(2), {{"client", PROPRIO}, {"requete", requete("/zizuze/v1/info", "Bearer " + c->jeton_lecture)}}},
        {flux_id(3), {{"client", AUTRE}, {"requete", requete("/zizuze/v1/info", "Bearer " + c->jeton_depot)}}},
        {flux_id(4), {{"client", PROPRIO}, {"requete", requete("/zizuze/v1/info", "")}}},
        {flux_id(5), {{"client", PROPRIO}, {"requete", requete("/zizuze/v1/info", "Bearer " + c->jeton_depot, "HEAD")}}},
        {flux_id(6), {{"client", PROPRIO}, {"requete", requete("/zizuze/v1/liste", "Bearer " + c->jeton_depot)}}},
        // The relay's own case: the loop lower-cases the client id it passes on.
        {flux_id(7), {{"client", "1111AAAA-2222-3333-4444-55555555BBBB"}, {"requete", requete("/zizuze/v1/info", "Bearer " + c->jeton_depot)}}},
    };
    test::RelaisFaux relais(json{{"pc", {{{"bienvenue", {{"pingMs", 30000}}}, {"ordres_telephone", true}}}},
                             {"telephone", telephone}});
    lancer(relais.adresse());
    ASSERT_TRUE(test::attendre([&] { return relais.evenements("tunnel").size() >= 7; }, 60s));
    std::map<std::string, json> par_flux;
    for (auto& t : relais.evenements("tunnel"))
        par_flux[t["flux"]] = t;

    auto info = lire_reponse(par_flux[flux_id(1)]);
    EXPECT_EQ(info.statut_ligne, "HTTP/1.1 200 OK") << info.tete;
    EXPECT_EQ(info.corps, (json{{"depot", true}, {"dossier", "Vidéos"}, {"musique", true}, {"nom", "PC d'essai"}, {"version", 1}}));
    EXPECT_EQ(par_flux[flux_id(1)]["code"], 1000);

    auto ecrans = lire_reponse(par_flux[flux_id(2)]);
    EXPECT_EQ(ecrans.statut_ligne, "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(ecrans.corps, (json{{"erreur", "jeton des écrans : à la maison seulement"}}));

    auto autre = lire_reponse(par_flux[flux_id(3)]);
    EXPECT_EQ(autre.statut_ligne, "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(autre.corps, (json{{"erreur", "jeton d'un autre compte"}}));

    auto sans = lire_reponse(par_flux[flux_id(4)]);
    EXPECT_EQ(sans.statut_ligne, "HTTP/1.1 401 Unauthorized");
    EXPECT_NE(sans.tete.find("\r\nWWW-Authenticate: Bearer"), std::string::npos) << sans.tete;
    EXPECT_EQ(sans.corps, (json{{"erreur", "jeton refusé"}}));

    auto tete = lire_reponse(par_flux[flux_id(5)]);
    EXPECT_EQ(tete.statut_ligne, "HTTP/1.1 200 OK");
    EXPECT_TRUE(tete.corps.is_discarded()) << "HEAD sans corps";

    auto liste = lire_reponse(par_flux[flux_id(6)]);
    EXPECT_EQ(liste.corps, (json{{"erreur", "ce jeton ne permet pas de lire"}}));

    // Same account in capitals: still the owner.
    EXPECT_EQ(lire_reponse(par_flux[flux_id(7)]).statut_ligne, "HTTP/1.1 200 OK");

    // One control link, still up, authenticated with the configured ticket.
    const auto pc = relais.evenements("pc");
    ASSERT_EQ(pc.size(), 1u);
    EXPECT_EQ(pc[0]["autorisation"], "Bearer pr2.essai");
    EXPECT_TRUE(pc[0]["agent"].get<std::string>().starts_with("ZIZUZE-PC/1.1.81 ("));
    EXPECT_TRUE(relais.evenements("pc_fin").empty());
}

// A route that fails through the relay answers as it would at home.
TEST_F(Relais, RouteQuiEchoueRepondComme500SurLeReseauLocal)
{
    struct Remettre {
        ~Remettre() { oublier_route("/zizuze/v1/mediatheque/"); }
    } remettre;
    enregistrer_route({.prefixe = "/zizuze/v1/mediatheque/",
                       .gestionnaire = [](AppelRoute&) -> IssueRoute { throw std::runtime_error("base illisible"); }});
    const json telephone{
        {flux_id(1),
         {{"client", PROPRIO}, {"requete", requete("/zizuze/v1/mediatheque/catalogue", "Bearer " + c->jeton_depot)}}},
    };
    test::RelaisFaux relais(json{{"pc", {{{"bienvenue", {{"pingMs", 30000}}}, {"ordres_telephone", true}}}},
                             {"telephone", telephone}});
    lancer(relais.adresse());
    ASSERT_TRUE(test::attendre([&] { return relais.evenements("tunnel").size() >= 1; }, 60s));
    const auto r = lire_reponse(relais.evenements("tunnel").front());
    EXPECT_EQ(r.statut_ligne, "HTTP/1.1 500 Internal Server Error") << r.tete;
    EXPECT_EQ(r.corps, (json{{"erreur", "erreur interne"}}));
}

TEST_F(Relais, LienChiffreWss)
{
    // The relay's certificate comes from a test authority that the client is told to trust.
    test::AutoriteEssai autorite;
    const auto paire = autorite.emettre({"localhost"});
    env.definir("SSL_CERT_FILE", autorite.certificat().string());
    const json telephone{
        {flux_id(1), {{"client", PROPRIO}, {"requete", requete("/zizuze/v1/info", "Bearer " + c->jeton_depot)}}}};
    test::RelaisFaux relais(json{{"pc", {{{"bienvenue", json::object()}, {"ordres_telephone", true}}}}, {"telephone", telephone}},
                            paire.certificat.string(), paire.cle.string());
    ASSERT_TRUE(relais.adresse().starts_with("wss://127.0.0.1:"));
    lancer(relais.adresse());
    ASSERT_TRUE(test::attendre([&] { return !relais.evenements("tunnel").empty(); }, 30s));
    EXPECT_EQ(lire_reponse(relais.evenements("tunnel")[0]).statut_ligne, "HTTP/1.1 200 OK");
    EXPECT_TRUE(delais_vus().empty());
}

TEST_F(Relais, TeteTropLongueOuTropLente)
{
    c->delai_tete_ms.store(1500);
    const json telephone{
        {flux_id(1), {{"client", PROPRIO}, {"requete", "GET /zizuze/v1/info HTTP/1.1\r\nX: " + std::string(17000, 'a')}}},
        {flux_id(2), {{"client", PROPRIO}, {"requete", "GET /zizuze/v1/info HTTP/1.1\r\n"}}},
    };
    test::RelaisFaux relais(json{{"pc", {{{"bienvenue", json::object()}, {"ordres_telephone", true}}}}, {"telephone", telephone}});
    const auto debut = std::chrono::steady_clock::now();
    lancer(relais.adresse());
    ASSERT_TRUE(test::attendre([&] { return relais.evenements("tunnel").size() >= 2; }, 30s));
    std::map<std::string, json> par_flux;
    for (auto& t : relais.evenements("tunnel"))
        par_flux[t["flux"]] = t;
    auto longue = lire_reponse(par_flux[flux_id(1)]);
    EXPECT_EQ(longue.statut_ligne, "HTTP/1.1 431 Request Header Fields Too Large");
    EXPECT_EQ(longue.corps, (json{{"erreur", "requête trop longue"}}));
    // The slow one gets no answer at all, only the end of the tunnel after the deadline.
    EXPECT_EQ(par_flux[flux_id(2)]["reponse_b64"], "");
    EXPECT_EQ(par_flux[flux_id(2)]["code"], 1000);
    EXPECT_GE(std::chrono::steady_clock::now() - debut, 1500ms);
}

TEST_F(Relais, OrdresMalFormesIgnoresEtClientNonUuidRefuseParLeGestionnaire)
{
    // Orders go out in key order: the bad ones first, then a good one that shows they were read.
    const json telephone{
        {flux_id(1), {{"client", "pas-un-uuid"}, {"requete", requete("/zizuze/v1/info", "Bearer " + c->jeton_depot)}}},
        {flux_id(2).substr(1), {{"client", PROPRIO}, {"requete", requete("/zizuze/v1/info", "Bearer " + c->jeton_depot)}}},
        {flux_id(3), {{"client", PROPRIO}, {"requete", requete("/zizuze/v1/info", "Bearer " + c->jeton_depot)}}},
    };
    test::RelaisFaux relais(json{{"pc", {{{"bienvenue", json::object()},
                                      {"messages", {"pas du json", json{{"type", "inconnu"}}, json{{"type", "flux"}}}},
                                      {"ordres_telephone", true}}}},
                             {"telephone", telephone}});
    lancer(relais.adresse());
    ASSERT_TRUE(test::attendre([&] { return !relais.evenements("tunnel").empty(); }, 60s));
    std::this_thread::sleep_for(300ms);
    const auto tunnels = relais.evenements("tunnel");
    ASSERT_EQ(tunnels.size(), 1u);
    EXPECT_EQ(tunnels[0]["flux"], flux_id(3));
    EXPECT_TRUE(relais.evenements("pc_fin").empty()) << "le lien de contrôle reste ouvert";

    // The handler itself, given a client id that is no UUID: close 4400 "client", no TLS.
    auto adr = relais_adresse(relais.adresse());
    ASSERT_TRUE(adr);
    auto lien = relais_ouvrir(*adr, "?role=flux&flux=" + flux_id(9), "pr2.essai");
    ASSERT_TRUE(lien) << lien.error().texte();
    traiter_requete_relais(c, Tunnel(std::move(*lien)), "pas-un-uuid");
    ASSERT_TRUE(test::attendre([&] { return relais.evenements("tunnel").size() == 2; }, 10s));
    const auto t = relais.evenements("tunnel")[1];
    EXPECT_EQ(t["flux"], flux_id(9));
    EXPECT_EQ(t["code"], 4400);
    EXPECT_EQ(t["raison"], "client");
}

TEST_F(Relais, TrenteTroisiemeTunnelIgnore)
{
    // Every tunnel is held open until the test lets go: the 33rd order finds the cap.
    json telephone = json::object();
    for (int i = 1; i <= 33; ++i)
        telephone[flux_id(i)] = {{"client", PROPRIO}, {"requete", ""}};
    test::RelaisFaux relais(json{{"pc", {{{"bienvenue", json::object()}, {"ordres_telephone", true}}}}});
    // Shared with the detached tunnel threads, which may end after this test.
    struct Prises {
        std::mutex m;
        std::condition_variable cv;
        int tenus = 0;
        bool lacher = false;
    };
    auto p = std::make_shared<Prises>();
    EntreesBoucle e;
    const auto adr = relais.adresse();
    e.configuration = [adr] { return std::optional<ConfigurationRelais>(ConfigurationRelais{adr, "pr2.essai"}); };
    e.arret = c->arret;
    e.gestionnaire = [p](Tunnel t, const std::string&) {
        std::unique_lock g(p->m);
        ++p->tenus;
        p->cv.notify_all();
        p->cv.wait(g, [&] { return p->lacher; });
        relais_couper_socket(t.lien);
    };
    boucle = std::thread([e = std::move(e)]() mutable { relais_boucle(std::move(e)); });
    relais.scenario(json{{"pc", {{{"bienvenue", json::object()}, {"ordres_telephone", true}}}}, {"telephone", telephone}});
    {
        std::unique_lock g(p->m);
        ASSERT_TRUE(p->cv.wait_for(g, 60s, [&] { return p->tenus == 32; }));
    }
    std::this_thread::sleep_for(1s);
    {
        std::lock_guard g(p->m);
        EXPECT_EQ(p->tenus, 32);
        p->lacher = true;
    }
    p->cv.notify_all();
    ASSERT_TRUE(test::attendre([&] { return relais.evenements("tunnel").size() >= 32; }, 30s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(relais.evenements("tunnel").size(), 32u);
    EXPECT_TRUE(relais.evenements("pc_fin").empty()) << "le lien de contrôle reste ouvert";
    c->arret->store(true);
    boucle.join();
}

TEST_F(Relais, Refus401AttendEntre60Et120Secondes)
{
    test::RelaisFaux relais(json{{"pc", {{{"refus", 401}}}}});
    lancer(relais.adresse(), [this](std::size_t) { c->arret->store(true); });
    boucle.join();
    const auto d = delais_vus();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_GE(d[0], 60.0);
    EXPECT_LE(d[0], 120.0);
}

TEST_F(Relais, Fermeture1001TroisFoisEntre2Et10PuisPuissancesDeDeux)
{
    test::RelaisFaux relais(json{{"pc", {{{"bienvenue", json::object()}, {"fermer", 1001}}}}});
    lancer(relais.adresse(), [this](std::size_t n) {
        if (n >= 4)
            c->arret->store(true);
    });
    boucle.join();
    const auto d = delais_vus();
    ASSERT_EQ(d.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(d[i], 2.0) << i;
        EXPECT_LE(d[i], 10.0) << i;
    }
    EXPECT_GE(d[3], 4.0);
    EXPECT_LE(d[3], 8.0);
    EXPECT_EQ(relais.evenements("pc").size(), 4u);
}

TEST_F(Relais, MessageBinaireFermeAvec1002)
{
    test::RelaisFaux relais(json{{"pc", {{{"bienvenue", json::object()}, {"binaire", true}}}}});
    lancer(relais.adresse(), [this](std::size_t) { c->arret->store(true); });
    boucle.join();
    ASSERT_TRUE(test::attendre([&] { return !relais.evenements("pc_fin").empty(); }, 10s));
    EXPECT_EQ(relais.evenements("pc_fin")[0]["code"], 1002);
    EXPECT_EQ(relais.evenements("pc_fin")[0]["raison"], "protocole");
    const auto d = delais_vus();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_GE(d[0], 0.5);
    EXPECT_LE(d[0], 1.0);
}

TEST_F(Relais, ArretEnvoieFermeture1000ArretSansAttendre)
{
    test::RelaisFaux relais(json{{"pc", {{{"bienvenue", {{"pingMs", 1000}}}}}}});
    lancer(relais.adresse());
    ASSERT_TRUE(test::attendre([&] { return !relais.evenements("pc").empty(); }, 30s));
    std::this_thread::sleep_for(300ms);
    const auto debut = std::chrono::steady_clock::now();
    c->arret->store(true);
    boucle.join();
    // Seen at the next half-second read slice, not at the link's 10 s read limit.
    EXPECT_LT(std::chrono::steady_clock::now() - debut, 5s);
    ASSERT_TRUE(test::attendre([&] { return !relais.evenements("pc_fin").empty(); }, 10s));
    EXPECT_EQ(relais.evenements("pc_fin")[0]["code"], 1000);
    EXPECT_EQ(relais.evenements("pc_fin")[0]["raison"], "arret");
    EXPECT_TRUE(delais_vus().empty()) << "pas de nouvel essai après l'arrêt";
}

TEST_F(Relais, ConfigurationSigneeAvecLaCleEtLeCompte)
{
    const std::string adr = "ws://127.0.0.1:9/musique-relais/ws";
    EXPECT_FALSE(configuration_relais(*c, adr, "installation-1")) << "sans clé des billets";
    std::array<std::uint8_t, 32> cle{};
    cle.fill(9);
    c->cle_billets->ecrire(CleBillets{cle, 0});
    auto conf = configuration_relais(*c, adr, "installation-1");
    ASSERT_TRUE(conf);
    EXPECT_EQ(conf->adresse, adr);
    const auto dernier_point = conf->jeton.rfind('.');
    const auto charge = conf->jeton.substr(0, dernier_point);
    EXPECT_TRUE(charge.starts_with(std::string("pr2.") + PROPRIO + ".installation-1.")) << charge;
    EXPECT_EQ(conf->jeton.substr(dernier_point + 1), coquille::base64url_sans_bourrage(coquille::empreinte_hmac(cle, {charge})));

    ASSERT_TRUE(musique::partage::ecrire_partages_musique(env.home() / "donnees", musique::partage::PartagesMusique{}));
    EXPECT_FALSE(configuration_relais(*c, adr, "installation-1")) << "sans compte connu";
}

TEST(Demarrage, AdresseDuRelaisDeLEnvironnement)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_MUSIQUE_RELAIS", "ws://relais.example:80/musique-relais/ws");
    EXPECT_EQ(adresse_relais(), ADRESSE_RELAIS_DEFAUT);
    env.definir("ZIZUZE_MUSIQUE_RELAIS", "ws://127.0.0.1:9000/musique-relais/ws");
    EXPECT_EQ(adresse_relais(), "ws://127.0.0.1:9000/musique-relais/ws");
}
