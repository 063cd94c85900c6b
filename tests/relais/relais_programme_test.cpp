// The real brenza-desktop on the headless backend, music served and its relay address
// pointing at the fake relay: it connects with a signed ticket and serves a request that
// the fake phone sends through a tunnel.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

#include "coquille/texte.hpp"
#include "relais_faux.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {
constexpr const char* PROPRIO = "11111111-2222-3333-4444-555555555555";
}

TEST(ProgrammeRelais, ConnexionSigneeEtRequeteParUnTunnel)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("LANGUAGE", std::nullopt);
    env.definir("LC_ALL", "fr_FR.UTF-8");
    test::RelaisFaux relais(json{{"pc", {{{"bienvenue", {{"pingMs", 30000}}}, {"ordres_telephone", true}}}}});
    env.definir("ZIZUZE_MUSIQUE_RELAIS", relais.adresse());

    std::array<std::uint8_t, 32> cle{};
    cle.fill(3);
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO",
                "appeler main ecrans_regler {\"musique\":true}\n"
                "appeler main ecrans_cle_billets {\"cle\":\"" + coquille::base64url_sans_bourrage(cle) + "\"}\n"
                "appeler main musique_partages_garder {\"compte\":\"" + std::string(PROPRIO) + "\",\"ids\":[]}\n"
                "appeler main ecrans_etat {}\n");
    const auto journal = env.temporaire() / "journal.txt";
    test::Lancement appli({test::programme_brenza().string()}, journal);
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= 4; }, 60s))
        << test::lire_fichier(journal);
    const auto etat = json::parse(test::lignes_fichier(reponses)[3]).value("valeur", json::object());
    ASSERT_EQ(etat.value("enService", false), true) << etat.dump() << test::lire_fichier(journal);
    const auto depot = etat["jetonDepot"].get<std::string>();

    // The loop asks again every 5 s until the ticket key and the account are known.
    ASSERT_TRUE(test::attendre([&] { return !relais.evenements("pc").empty(); }, 60s)) << test::lire_fichier(journal);
    const auto pc = relais.evenements("pc")[0];
    EXPECT_TRUE(pc["autorisation"].get<std::string>().starts_with(std::string("Bearer pr2.") + PROPRIO + "."))
        << pc.dump();

    const std::string flux = "0123456789abcdef0123456789ABCDEF";
    relais.scenario(json{{"pc", {{{"bienvenue", {{"pingMs", 30000}}}, {"ordres_telephone", true}}}},
                         {"telephone",
                          {{flux,
                            {{"client", PROPRIO},
                             {"requete", "GET /zizuze/v1/info HTTP/1.1\r\nHost: pc\r\nAuthorization: Bearer " + depot +
                                             "\r\n\r\n"}}}}}});
    ASSERT_TRUE(test::attendre([&] { return !relais.evenements("tunnel").empty(); }, 60s)) << test::lire_fichier(journal);
    const auto tunnel = relais.evenements("tunnel")[0];
    const auto octets = coquille::base64_decoder(tunnel["reponse_b64"].get<std::string>()).value_or(coquille::Octets{});
    const std::string reponse(octets.begin(), octets.end());
    ASSERT_TRUE(reponse.starts_with("HTTP/1.1 200 OK\r\n")) << reponse << test::lire_fichier(journal);
    const auto corps = json::parse(reponse.substr(reponse.find("\r\n\r\n") + 4), nullptr, false);
    EXPECT_EQ(corps.value("musique", false), true) << reponse;
    EXPECT_EQ(corps.value("version", 0), 1);
    EXPECT_EQ(tunnel["code"], 1000);
    // The ticket and the tokens never reach the log.
    EXPECT_EQ(test::lire_fichier(journal).find(depot), std::string::npos);
}
