// A phone's remote-access session in the real brenza-desktop, headless, driven as the main
// page relays the phone's requests: pairing (the local user says yes), a new session opened
// with the token the pairing gave, an upload in one chunk whose ids come from earlier answers,
// its finish with the digest; the file is then in the receive folder and the journal says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "coquille/texte.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

namespace fs = std::filesystem;
using namespace zizuze;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

coquille::Octets octets_de(const std::string& texte)
{
    return {texte.begin(), texte.end()};
}

std::string sha256_hexa(const std::string& texte)
{
    return test::executer({"sha256sum"}, texte).sortie.substr(0, 64);
}

} // namespace

TEST(EnvoiMonPcProgramme, DeLAppairageAuFichierRecu)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    const std::string contenu = "Notes du téléphone\nligne 2\n";
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    const auto demande = [](const json& d) { return "appeler main monpc_demande " + json{{"demande", d}}.dump(); };
    env.definir(
        "ZIZUZE_SANS_TETE_SCENARIO",
        // Every dialog says yes: the pairing's confirmation.
        "dossier-choisi " + env.home().string() + "\n" +
            "appeler main monpc_activer {\"actif\":true}\n" +
            demande({{"t", "ouvrir"}, {"tel", "telephone-flux"}, {"nom", "Pixel"}, {"codeVerifie", true}}) + " -> p\n" +
            demande({{"t", "fermer"}, {"session", "$p.session"}}) + "\n" +
            demande({{"t", "ouvrir"}, {"tel", "telephone-flux"}, {"jeton", "$p.jeton"}}) + " -> s\n" +
            demande({{"t", "deposer"}, {"session", "$s.session"}, {"nom", "notes.txt"}, {"taille", contenu.size()}}) +
            " -> d\n" +
            "entetes {\"x-zizuze-session\":\"$s.session\",\"x-zizuze-up\":\"$d.up\",\"x-zizuze-debut\":\"0\"}\n" +
            "appeler main monpc_ecrire " + json{{"base64", coquille::base64_standard(octets_de(contenu))}}.dump() +
            "\n" +
            demande({{"t", "deposer-fin"}, {"session", "$s.session"}, {"up", "$d.up"}, {"sha256", sha256_hexa(contenu)}}) +
            "\n" +
            // The pairing's own session was closed: refused from then on.
            demande({{"t", "racine"}, {"session", "$p.session"}}) + "\n" +
            "appeler main monpc_journal {\"n\":10}\n"
            "quitter 0\n");
    const auto journal = env.temporaire() / "journal.txt";
    test::Lancement appli({test::programme_brenza().string()}, journal);
    ASSERT_TRUE(appli.lance());
    ASSERT_EQ(appli.fin(120s), 0) << test::lire_fichier(journal);

    const auto l = test::lignes_fichier(reponses);
    ASSERT_EQ(l.size(), 9u) << test::lire_fichier(journal);
    const auto appairage = json::parse(l[1]).value("valeur", json());
    ASSERT_TRUE(appairage.is_object()) << l[1];
    EXPECT_EQ(appairage["acces"], "complet");
    EXPECT_EQ(appairage["jeton"].get<std::string>().size(), 64u);
    const auto session = json::parse(l[3]).value("valeur", json());
    ASSERT_TRUE(session.is_object()) << l[3];
    EXPECT_EQ(session["acces"], "complet");
    EXPECT_FALSE(session.contains("jeton")) << l[3]; // a known phone gets no new token
    EXPECT_NE(session["session"], appairage["session"]);
    const auto depot = json::parse(l[4]).value("valeur", json());
    ASSERT_TRUE(depot.is_object()) << l[4];
    EXPECT_EQ(depot["deja"], 0);
    EXPECT_TRUE(json::parse(l[5]).contains("valeur")) << l[5];
    EXPECT_EQ(json::parse(l[6])["valeur"], (json{{"nom", "notes.txt"}, {"verifie", true}})) << l[6];
    EXPECT_TRUE(json::parse(l[7]).contains("erreur")) << l[7];

    // The file, whole, in the receive folder; nothing partial left beside it.
    std::vector<fs::path> trouves;
    for (const auto& e : fs::recursive_directory_iterator(env.home()))
        if (e.path().filename() == "notes.txt" || e.path().extension() == ".zizuze-part")
            trouves.push_back(e.path());
    ASSERT_EQ(trouves.size(), 1u);
    EXPECT_EQ(trouves[0].parent_path().filename(), "Re\u00e7us de mon t\u00e9l\u00e9phone");
    EXPECT_EQ(test::lire_fichier(trouves[0]), contenu);
    EXPECT_NE(l[8].find("notes.txt"), std::string::npos) << l[8];
}

// Names that hold a backslash, a colon, a line break or a tab, and one of 255 bytes, in the
// phone's shared Documents: each is listed, and read and downloaded by the token its entry
// gave, to its own bytes; a link that leads out is not listed. An upload goes into a folder
// of the receive folder named with "\" and ":", by the token its listing gave.
TEST(EnvoiMonPcProgramme, NomsAvecBarreDeuxPointsEtSautsDeLigneLusEtEnvoyes)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    const auto docs = env.home() / "Documents";
    const std::map<std::string, std::string> contenus{
        {"Back\\slash.txt", "barre oblique inverse"},
        {"R\u00e9union 10:30.txt", "deux-points"},
        {"Saut\nde ligne.txt", "saut de ligne"},
        {"Tab\tulation.txt", "tabulation"},
        {std::string(251, 'n') + ".txt", "nom de 255 octets"}};
    for (const auto& [nom, contenu] : contenus)
        test::ecrire_fichier(docs / nom, contenu);
    test::ecrire_fichier(env.home() / "secret.txt", "secret");
    fs::create_symlink(env.home() / "secret.txt", docs / "lien.txt");
    const auto depot = env.home() / "Downloads" / "Re\u00e7us de mon t\u00e9l\u00e9phone" / "D\u00e9p\u00f4t\\du:jour";
    fs::create_directories(depot);
    const std::string envoi = "envoy\u00e9 du t\u00e9l\u00e9phone\n";

    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    const auto demande = [](const json& d) { return "appeler main monpc_demande " + json{{"demande", d}}.dump(); };
    std::string scenario =
        "dossier-choisi " + env.home().string() + "\n" +
        "appeler main monpc_ajouter_dossier {\"connu\":\"documents\",\"droit\":\"voir_telecharger\"}\n"
        "appeler main monpc_activer {\"actif\":true} -> v\n" +
        demande({{"t", "ouvrir"}, {"tel", "telephone-noms"}, {"nom", "Pixel"}, {"codeVerifie", true}}) + " -> p\n" +
        demande({{"t", "lister"}, {"session", "$p.session"}, {"j", "r:$v.dossiers.0.id"}}) + " -> l\n";
    for (std::size_t i = 0; i < contenus.size(); ++i)
        for (bool telecharger : {false, true})
            scenario += "appeler main monpc_lire " +
                        json{{"session", "$p.session"}, {"j", "$l.entrees." + std::to_string(i) + ".j"}, {"debut", 0},
                             {"longueur", 1000}, {"telecharger", telecharger}}
                            .dump() +
                        "\n";
    scenario +=
        demande({{"t", "lister"}, {"session", "$p.session"}, {"j", "r:$v.dossiers.1.id"}}) + " -> r\n" +
        demande({{"t", "deposer"}, {"session", "$p.session"}, {"dest", "$r.entrees.0.j"}, {"nom", "note.txt"},
                 {"taille", envoi.size()}}) +
        " -> d\n" + "entetes {\"x-zizuze-session\":\"$p.session\",\"x-zizuze-up\":\"$d.up\",\"x-zizuze-debut\":\"0\"}\n" +
        "appeler main monpc_ecrire " + json{{"base64", coquille::base64_standard(octets_de(envoi))}}.dump() + "\n" +
        demande({{"t", "deposer-fin"}, {"session", "$p.session"}, {"up", "$d.up"}, {"sha256", sha256_hexa(envoi)}}) +
        "\nquitter 0\n";
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", scenario);
    const auto journal = env.temporaire() / "journal.txt";
    test::Lancement appli({test::programme_brenza().string()}, journal);
    ASSERT_TRUE(appli.lance());
    ASSERT_EQ(appli.fin(120s), 0) << test::lire_fichier(journal);

    const auto l = test::lignes_fichier(reponses);
    const std::size_t lectures = 2 * contenus.size();
    ASSERT_EQ(l.size(), 4 + lectures + 4) << test::lire_fichier(journal);
    const auto liste = json::parse(l[3]).value("valeur", json());
    ASSERT_TRUE(liste.is_object()) << l[3];
    ASSERT_EQ(liste["entrees"].size(), contenus.size()) << l[3]; // not the link
    const auto octets = [](const std::string& ligne) {
        const auto v = json::parse(ligne);
        const json& o = v.contains("valeur") ? v["valeur"] : v;
        auto b = o.is_object() && o.contains("octets") ? coquille::base64_decoder(o["octets"].get<std::string>())
                                                       : std::nullopt;
        return b ? std::string(b->begin(), b->end()) : std::string("(rien) ") + ligne;
    };
    for (std::size_t i = 0; i < contenus.size(); ++i) {
        const auto nom = liste["entrees"][i]["nom"].get<std::string>();
        ASSERT_TRUE(contenus.contains(nom)) << nom;
        EXPECT_EQ(octets(l[4 + 2 * i]), contenus.at(nom)) << "lu : " << nom;
        EXPECT_EQ(octets(l[5 + 2 * i]), contenus.at(nom)) << "téléchargé : " << nom;
    }
    const auto recus = json::parse(l[4 + lectures]).value("valeur", json());
    ASSERT_EQ(recus["entrees"].size(), 1u) << l[4 + lectures];
    EXPECT_EQ(recus["entrees"][0]["nom"], "D\u00e9p\u00f4t\\du:jour");
    EXPECT_EQ(json::parse(l[7 + lectures])["valeur"], (json{{"nom", "note.txt"}, {"verifie", true}})) << l[7 + lectures];
    EXPECT_EQ(test::lire_fichier(depot / "note.txt"), envoi);
}
