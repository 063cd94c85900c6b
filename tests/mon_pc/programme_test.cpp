// The real brenza-desktop, headless, driven as its main page drives it: the LAN server
// shares one folder, the phone's access shares Documents and pairs a phone; then curl
// against the LAN server finds nothing of Documents (own network namespace: RESEAU_PROPRE).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "coquille/texte.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

namespace fs = std::filesystem;
using namespace zizuze;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

TEST(ProgrammeMonPc, LeServeurDuReseauNeMontreAucunDossierDuTelephone)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    const auto videos = env.home() / "Videos";
    test::ecrire_fichier(videos / "film.mp4", std::string(100, 'f'));
    test::ecrire_fichier(env.home() / "Documents/secret-telephone.txt", "secret");

    std::array<std::uint8_t, 32> cle{};
    cle.fill(3);
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO",
                "dossier-choisi " + videos.string() + "\n" +
                    "appeler main ecrans_ajouter_dossier {}\n"
                    "appeler main ecrans_regler {\"actif\":true}\n"
                    "appeler main ecrans_cle_billets {\"cle\":\"" + coquille::base64url_sans_bourrage(cle) + "\"}\n"
                    "appeler main ecrans_etat {}\n"
                    "appeler main monpc_ajouter_dossier {\"connu\":\"documents\",\"droit\":\"voir_telecharger\"}\n"
                    "appeler main monpc_activer {\"actif\":true}\n"
                    "appeler main monpc_demande {\"demande\":{\"t\":\"ouvrir\",\"tel\":\"telephone-prog\",\"nom\":\"Pixel\",\"codeVerifie\":true}}\n"
                    "appeler main monpc_reglages {}\n");
    const auto journal = env.temporaire() / "journal.txt";
    test::Lancement appli({test::programme_brenza().string()}, journal);
    ASSERT_TRUE(appli.lance());
    test::attendre([&] { return test::lignes_fichier(reponses).size() >= 8; }, 60s);
    const auto l = test::lignes_fichier(reponses);
    ASSERT_EQ(l.size(), 8u) << test::lire_fichier(journal);
    auto etat = json::parse(l[3]).value("valeur", json::object());
    ASSERT_EQ(etat["enService"], true) << l[3];
    auto ouvert = json::parse(l[6]).value("valeur", json::object());
    EXPECT_EQ(ouvert["acces"], "complet") << l[6];
    auto vue = json::parse(l[7]).value("valeur", json::object());
    ASSERT_EQ(vue["dossiers"].size(), 2u) << l[7]; // Documents and the receive folder
    const std::string id_documents = vue["dossiers"][0]["id"];
    ASSERT_EQ(vue["telephones"].size(), 1u);

    const auto t = static_cast<std::int64_t>(std::time(nullptr));
    const auto charge = coquille::base64url_sans_bourrage(json{{"v", 1}, {"i", t - 10}, {"x", t + 3600}, {"e", false}}.dump());
    const auto signature = coquille::empreinte_hmac(cle, {std::string_view("pb1."), std::string_view(charge)});
    const auto billet = "pb1." + charge + "." + coquille::base64url_sans_bourrage(signature);
    const auto base = "https://127.0.0.1:" + std::to_string(etat["port"].get<int>()) + "/zizuze/v1/";
    const std::string lecture = etat["jetonLecture"];
    const auto curl = [&](const std::string& url) {
        return test::executer({"curl", "-sk", "-i", "--max-time", "30", url, "-H", "authorization: Bearer " + lecture,
                               "-H", "x-zizuze-profil: " + billet})
            .sortie;
    };
    auto r = curl(base + "liste");
    ASSERT_TRUE(r.starts_with("HTTP/1.1 200 OK")) << r;
    EXPECT_NE(r.find("film.mp4"), std::string::npos);
    for (const char* absent : {"Documents", "secret-telephone", "Re\u00e7us de mon t\u00e9l\u00e9phone"})
        EXPECT_EQ(r.find(absent), std::string::npos) << absent << "\n" << r;
    for (const std::string& url : {base + "liste?d=" + id_documents, base + "fichier?f=" + id_documents,
                                   base + "fichier?f=Documents/secret-telephone.txt", base + "liste?d=Documents"}) {
        r = curl(url);
        EXPECT_FALSE(r.starts_with("HTTP/1.1 200")) << url << "\n" << r.substr(0, 300);
        EXPECT_EQ(r.find("secret"), std::string::npos) << url;
    }
}

} // namespace
