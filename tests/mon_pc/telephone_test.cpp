// The phone's requests through the real dispatcher, headless: pairing confirmed natively,
// sessions, the envelope, listings with hidden entries, reads and their rights, a link
// swapped in behind the checks, a FIFO in a shared folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

#include "monde.hpp"
#include "mon_pc/telephone/guichet_appairage.hpp"

using namespace zizuze;
using namespace zizuze::test::mon_pc;

namespace {

std::string texte(const std::vector<std::uint8_t>& o) { return {o.begin(), o.end()}; }

// A shared folder, access on, one paired phone with its open session.
struct Partage : MondeMonPc {
    fs::path racine = home() / "Documents/partage";
    std::string id;
    json ouvert;
    std::string session;

    Partage()
    {
        fs::create_directories(racine);
        id = partager(racine);
        valeur("monpc_activer", {{"actif", true}});
        ouvert = appairer();
        session = ouvert.value("session", "");
    }
    json lister(const std::string& j) { return demande({{"t", "lister"}, {"session", session}, {"j", j}}); }
};

} // namespace

TEST(MonPcAppairage, ConfirmeNativementSinonRien)
{
    MondeMonPc m;
    const json ouvrir{{"t", "ouvrir"}, {"tel", "telephone-1"}, {"nom", "Pixel \u0007"}, {"codeVerifie", true}};
    EXPECT_EQ(m.refus(ouvrir), "desactive");
    m.valeur("monpc_activer", {{"actif", true}});
    EXPECT_EQ(m.confirmations, 0);

    // The page alone never pairs: without a verified code, and when the user says no.
    auto sans_code = ouvrir;
    sans_code["codeVerifie"] = false;
    EXPECT_EQ(m.refus(sans_code), "jeton");
    EXPECT_EQ(m.confirmations, 0);
    m.confirmer = false;
    EXPECT_EQ(m.refus(ouvrir), "jeton");
    EXPECT_EQ(m.confirmations, 1);
    EXPECT_TRUE(m.valeur("monpc_reglages")["telephones"].empty());
    auto dialogue = m.essai.moteur().dialogues().back();
    EXPECT_NE(dialogue.texte.find("Pixel"), std::string::npos) << dialogue.texte;
    EXPECT_TRUE(dialogue.defaut_annuler) << "refusing is the pairing's default";
    EXPECT_EQ(dialogue.fenetre, "main");

    m.confirmer = true;
    auto r = m.demande(ouvrir);
    EXPECT_EQ(m.confirmations, 2);
    EXPECT_TRUE(hexa(r["jeton"], 64));
    EXPECT_TRUE(hexa(r["jetonSauvegarde"], 64));
    EXPECT_TRUE(hexa(r["session"], 32));
    EXPECT_EQ(r["acces"], "complet");
    auto vue = m.valeur("monpc_reglages");
    ASSERT_EQ(vue["telephones"].size(), 1u);
    EXPECT_EQ(vue["telephones"][0]["nom"], "Pixel");
    EXPECT_FALSE(vue["telephones"][0].contains("empreinte_fichiers"));

    // Coming back with a token: no dialog, no new token; the backup token opens a backup session.
    auto revient = m.demande({{"t", "ouvrir"}, {"tel", "telephone-1"}, {"nom", "Pixel 8"}, {"jeton", r["jeton"]}});
    EXPECT_EQ(revient["acces"], "complet");
    EXPECT_FALSE(revient.contains("jeton"));
    EXPECT_NE(revient["session"], r["session"]);
    auto sauvegarde = m.demande({{"t", "ouvrir"}, {"tel", "telephone-1"}, {"jeton", r["jetonSauvegarde"]}});
    EXPECT_EQ(sauvegarde["acces"], "sauvegarde");
    EXPECT_EQ(m.confirmations, 2);
    EXPECT_EQ(m.demande({{"t", "racine"}, {"session", sauvegarde["session"]}}),
              json::parse(R"({"acces":"sauvegarde","dossiers":[],"recents":[]})"));
    EXPECT_EQ(m.refus({{"t", "lister"}, {"session", sauvegarde["session"]}, {"j", "r:x"}}), "droit");
    EXPECT_EQ(m.valeur("monpc_reglages")["telephones"][0]["nom"], "Pixel 8");

    // A phone id that differs only in case is another phone.
    EXPECT_EQ(m.refus({{"t", "ouvrir"}, {"tel", "TELEPHONE-1"}, {"jeton", r["jeton"]}}), "jeton");
    EXPECT_EQ(m.refus({{"t", "ouvrir"}, {"tel", "\u00e9-1234"}, {"codeVerifie", true}}), "jeton");

    // Paired again: the former tokens open nothing.
    auto nouveau = m.demande({{"t", "ouvrir"}, {"tel", "telephone-1"}, {"jeton", "faux"}, {"codeVerifie", true}});
    EXPECT_TRUE(nouveau.contains("jeton"));
    EXPECT_EQ(m.refus({{"t", "ouvrir"}, {"tel", "telephone-1"}, {"jeton", r["jeton"]}}), "jeton");

    std::vector<std::string> actions;
    for (const auto& l : m.journal())
        actions.push_back(l["action"]);
    EXPECT_EQ(actions, (std::vector<std::string>{"active", "ouvert_code", "ouvert", "ouvert_code"}));

    // Forgetting the phone ends its sessions.
    m.valeur("monpc_oublier_telephone", {{"id", "telephone-1"}, {"sauvegardeSeulement", false}});
    EXPECT_EQ(m.refus({{"t", "racine"}, {"session", nouveau["session"]}}), "session");
    EXPECT_TRUE(m.valeur("monpc_reglages")["telephones"].empty());
}

// Line ends in a phone's name keep its words apart in the dialog.
TEST(MonPcAppairage, LesFinsDeLigneDuNomDeviennentDesEspaces)
{
    MondeMonPc m;
    m.valeur("monpc_activer", {{"actif", true}});
    m.confirmer = false;
    EXPECT_EQ(m.refus({{"t", "ouvrir"}, {"tel", "telephone-2"}, {"nom", "Poste\u2028administrateur\r\nLigne 2"},
                       {"codeVerifie", true}}),
              "jeton");
    ASSERT_FALSE(m.essai.moteur().dialogues().empty());
    const auto dialogue = m.essai.moteur().dialogues().back();
    EXPECT_NE(dialogue.texte.find("Poste administrateur Ligne 2"), std::string::npos) << dialogue.texte;
}

TEST(MonPcAppairage, UnEnregistrementEchoueDefaitLAppairage)
{
    MondeMonPc m;
    m.valeur("monpc_activer", {{"actif", true}});
    auto r = m.appairer();
    // The settings file can no longer be replaced: a folder that is not empty stands in its place.
    fs::remove(m.donnees() / "mon-pc.json");
    ecrire(m.donnees() / "mon-pc.json/bloque", "x");
    EXPECT_EQ(m.refus({{"t", "ouvrir"}, {"tel", "telephone-1"}, {"codeVerifie", true}, {"jeton", "autre"}}), "disque");
    fs::remove_all(m.donnees() / "mon-pc.json");
    // The working token still opens a session.
    EXPECT_EQ(m.demande({{"t", "ouvrir"}, {"tel", "telephone-1"}, {"jeton", r["jeton"]}})["acces"], "complet");
}

TEST(MonPcDemande, EnveloppeEtSessions)
{
    Partage p;
    for (const json& d : {json::array(), json("ouvrir"), json(nullptr), json{{"t", "Ouvrir"}}, json{{"t", 5}},
                          json::object(), json{{"t", "sauvegarde-regle"}}})
        EXPECT_EQ(p.refus(d), "nom") << d.dump();
    EXPECT_EQ(p.refus({{"t", "racine"}, {"session", 5}}), "session");
    EXPECT_EQ(p.refus({{"t", "racine"}}), "session");
    EXPECT_EQ(p.demande({{"t", "fermer"}, {"session", 5}}), json::object());

    // At most eight sessions of one phone: the oldest goes.
    std::vector<std::string> sessions{p.session};
    for (int i = 0; i < 8; ++i)
        sessions.push_back(p.demande({{"t", "ouvrir"}, {"tel", "telephone-1"}, {"jeton", p.ouvert["jeton"]}})["session"]);
    EXPECT_EQ(p.refus({{"t", "racine"}, {"session", sessions[0]}}), "session");
    EXPECT_EQ(p.demande({{"t", "racine"}, {"session", sessions[1]}})["acces"], "complet");

    // Closed twice: {} both times; then the session is unknown, and access off says so first.
    EXPECT_EQ(p.demande({{"t", "fermer"}, {"session", sessions[1]}}), json::object());
    EXPECT_EQ(p.demande({{"t", "fermer"}, {"session", sessions[1]}}), json::object());
    EXPECT_EQ(p.refus({{"t", "racine"}, {"session", sessions[1]}}), "session");
    p.valeur("monpc_activer", {{"actif", false}});
    EXPECT_EQ(p.refus({{"t", "racine"}, {"session", sessions[2]}}), "desactive");
    p.valeur("monpc_activer", {{"actif", true}});
    EXPECT_EQ(p.refus({{"t", "racine"}, {"session", sessions[2]}}), "session");
}

TEST(MonPcListes, EntreesVisiblesTrieesEtFil)
{
    Partage p;
    for (const char* n : {"Zeta", "alpha", "Beta", ".cache", "~$doc.docx", "Thumbs.db", "desktop.ini", "lien.lnk",
                          "site.URL", "page.webloc", "omega/sous/fond.txt", "omega/.secret/x.txt"})
        ecrire(p.racine / n, n);
    fs::create_symlink(p.racine / "alpha", p.racine / "raccourci");
    fs::create_symlink("/etc", p.racine / "systeme");
    ASSERT_EQ(::mkfifo((p.racine / "tube").c_str(), 0600), 0);

    auto racine = p.demande({{"t", "racine"}, {"session", p.session}});
    ASSERT_EQ(racine["dossiers"].size(), 2u) << racine.dump(); // and the receive folder
    EXPECT_EQ(racine["dossiers"][0]["nombre"], 5); // Zeta alpha Beta omega tube
    EXPECT_EQ(racine["dossiers"][0]["j"], "r:" + p.id);
    EXPECT_EQ(racine["bureau"], false);
    EXPECT_TRUE(p.valeur("monpc_pem", {{"actif", true}}).is_null());
    EXPECT_EQ(p.demande({{"t", "racine"}, {"session", p.session}})["bureau"], true);
    auto recents = noms(racine["recents"]);
    std::sort(recents.begin(), recents.end());
    EXPECT_EQ(recents, (std::vector<std::string>{"Beta", "Zeta", "alpha", "fond.txt"}));

    auto l = p.lister("r:" + p.id);
    EXPECT_EQ(noms(l["entrees"]), (std::vector<std::string>{"omega", "alpha", "Beta", "tube", "Zeta"}));
    EXPECT_EQ(l["fil"], json::array({{{"j", "r:" + p.id}, {"nom", "partage"}}}));
    EXPECT_EQ(l["droit"], "voir_telecharger");
    EXPECT_TRUE(l["dossier"]["nombre"].is_null());
    auto omega = l["entrees"][0];
    EXPECT_EQ(omega["dossier"], true);
    EXPECT_FALSE(omega.contains("taille"));
    auto sous = p.lister(omega["j"])["entrees"];
    EXPECT_EQ(noms(sous), (std::vector<std::string>{"sous"}));
    auto profond = p.lister(sous[0]["j"]);
    ASSERT_EQ(profond["fil"].size(), 3u);
    EXPECT_EQ(profond["entrees"][0]["ou"], "partage \u203a omega \u203a sous");
    EXPECT_EQ(noms(p.lister(profond["fil"][1]["j"])["entrees"]), (std::vector<std::string>{"sous"}));
    EXPECT_EQ(p.refus({{"t", "lister"}, {"session", p.session}, {"j", l["entrees"][1]["j"]}}), "dossier");

    auto infos = p.demande({{"t", "infos"}, {"session", p.session}, {"j", "r:" + p.id}});
    EXPECT_EQ(infos["nom"], "partage");
    EXPECT_EQ(infos["dossier"], true);
    EXPECT_EQ(infos["ou"], "partage");
    infos = p.demande({{"t", "infos"}, {"session", p.session}, {"j", profond["entrees"][0]["j"]}});
    EXPECT_EQ(infos["taille"], std::string("omega/sous/fond.txt").size());

    // One "parcouru" line per folder and session.
    int parcourus = 0;
    for (const auto& j : p.journal())
        parcourus += j["action"] == "parcouru";
    EXPECT_EQ(parcourus, 1);

    // Tokens belong to their session; a removed folder's tokens die with it.
    auto autre = p.demande({{"t", "ouvrir"}, {"tel", "telephone-1"}, {"jeton", p.ouvert["jeton"]}})["session"];
    EXPECT_EQ(p.refus({{"t", "lister"}, {"session", autre}, {"j", omega["j"]}}), "jeton");
    p.valeur("monpc_retirer_dossier", {{"id", p.id}});
    EXPECT_EQ(p.refus({{"t", "lister"}, {"session", p.session}, {"j", omega["j"]}}), "jeton");
    EXPECT_EQ(p.refus({{"t", "lister"}, {"session", p.session}, {"j", "r:" + p.id}}), "jeton");
}

TEST(MonPcLecture, PlagesDroitsEtFifo)
{
    Partage p;
    std::string gros(3 << 20, '\0');
    for (std::size_t i = 0; i < gros.size(); ++i)
        gros[i] = static_cast<char>(i * 7 + i / 1000);
    ecrire(p.racine / "gros.bin", gros);
    ecrire(p.racine / "vide", "");
    ASSERT_EQ(::mkfifo((p.racine / "tube").c_str(), 0600), 0);
    auto l = p.lister("r:" + p.id);
    std::map<std::string, std::string> j;
    for (const auto& e : l["entrees"])
        j[e["nom"]] = e["j"];

    EXPECT_EQ(p.lire(p.session, j["gros.bin"], 0, 4u << 20).size(), 1048576u);
    EXPECT_EQ(texte(p.lire(p.session, j["gros.bin"], 3u << 20, 10)), "");
    EXPECT_EQ(texte(p.lire(p.session, j["gros.bin"], 5u << 20, 10)), "");
    EXPECT_EQ(texte(p.lire(p.session, j["gros.bin"], 100, 50)), gros.substr(100, 50));
    auto apercus = [&] {
        int n = 0;
        for (const auto& e : p.journal())
            n += e["action"] == "apercu" || e["action"] == "telecharge";
        return n;
    };
    EXPECT_EQ(apercus(), 1);
    EXPECT_EQ(p.lire(p.session, j["gros.bin"], 0, 0).size(), 0u);
    EXPECT_EQ(apercus(), 2);
    EXPECT_EQ(p.lire(p.session, j["vide"], 0, 10).size(), 0u);
    EXPECT_EQ(apercus(), 2);
    EXPECT_EQ(p.journal().back()["detail"], "partage \u203a gros.bin");

    auto refus = [&](const std::string& session, const std::string& jeton, bool telecharger = false) {
        return p.erreur("monpc_lire", {{"session", session}, {"j", jeton}, {"debut", 0}, {"longueur", 10},
                                       {"telecharger", telecharger}});
    };
    EXPECT_EQ(refus(p.session, "r:" + p.id), "dossier");
    // A FIFO is never opened for reading: the answer comes at once.
    auto fifo = std::async(std::launch::async, [&] { return refus(p.session, j["tube"]); });
    ASSERT_EQ(fifo.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(fifo.get(), "dossier");
    EXPECT_EQ(refus("inconnue", j["gros.bin"]), "session");
    EXPECT_EQ(refus(p.session, "p:" + p.id), "jeton");
    EXPECT_EQ(refus(p.session, std::string("r:") + "autre"), "jeton");

    // Rights of the folder: preview only, and receiving folders.
    p.valeur("monpc_droit", {{"id", p.id}, {"droit", "voir"}});
    EXPECT_EQ(refus(p.session, j["gros.bin"], false), "");
    EXPECT_EQ(refus(p.session, j["gros.bin"], true), "droit");
    p.valeur("monpc_droit", {{"id", p.id}, {"droit", "recevoir"}});
    EXPECT_EQ(refus(p.session, j["gros.bin"], false), "droit");
    auto recus = p.valeur("monpc_reglages")["dossiers"][1];
    ASSERT_EQ(recus["recus"], true);
    const fs::path dossier_recus = recus["chemin"].get<std::string>();
    ecrire(dossier_recus / "photo.jpg", "jpeg");
    auto r = p.lister("r:" + recus["id"].get<std::string>());
    const std::string photo = r["entrees"][0]["j"];
    EXPECT_EQ(refus(p.session, photo, false), "");
    EXPECT_EQ(refus(p.session, photo, true), "droit");
}

TEST(MonPcLecture, LienGlisseEntreVerificationEtOuverture)
{
    Partage p;
    const std::string public_("PUBLIC-CONTENU");
    ecrire(p.racine / "f.txt", public_);
    ecrire(p.home() / "Documents/secret.txt", "SECRET-CONTENU");
    auto l = p.lister("r:" + p.id);
    const std::string jeton = l["entrees"][0]["j"];
    // A link and a file are swapped in turn under the same name while the phone reads it.
    fs::create_symlink(p.home() / "Documents/secret.txt", p.racine / "lien.tmp");
    ecrire(p.racine / "vrai.tmp", public_);
    std::atomic<bool> fin{false};
    std::thread echangeur([&] {
        while (!fin) {
            ::link((p.racine / "lien.tmp").c_str(), (p.racine / "x.tmp").c_str());
            std::rename((p.racine / "x.tmp").c_str(), (p.racine / "f.txt").c_str());
            ::link((p.racine / "vrai.tmp").c_str(), (p.racine / "y.tmp").c_str());
            std::rename((p.racine / "y.tmp").c_str(), (p.racine / "f.txt").c_str());
        }
    });
    std::map<std::string, int> vus;
    for (int i = 0; i < 400; ++i) {
        auto r = p.appeler("monpc_lire", {{"session", p.session}, {"j", jeton}, {"debut", 0}, {"longueur", 100},
                                          {"telecharger", false}});
        ++vus[r.sorte == cadre::ReponseIpc::Sorte::octets ? std::string(r.octets.begin(), r.octets.end()) : r.erreur];
    }
    fin = true;
    echangeur.join();
    for (const auto& [quoi, n] : vus)
        EXPECT_TRUE(quoi == public_ || quoi == "interdit" || quoi == "introuvable") << quoi << " ×" << n;
    EXPECT_GT(vus["interdit"], 0);
}

// The pairing counter: one confirmation at a time, three a minute, the minute sliding.
TEST(MonPcTelephone, GuichetDAppairage)
{
    using mon_pc::ErreurMonPc;
    using namespace std::chrono_literals;
    mon_pc::GuichetAppairage g;
    const auto t0 = mon_pc::GuichetAppairage::Horloge::time_point{} + 1h;
    {
        auto tour = g.entrer(t0);
        ASSERT_TRUE(tour);
        auto pendant = g.entrer(t0 + 1s);
        ASSERT_FALSE(pendant);
        EXPECT_EQ(pendant.error().sorte, ErreurMonPc::Sorte::appairage_en_cours);
        EXPECT_EQ(mon_pc::code_erreur_mon_pc(pendant.error()), "une demande est d\u00e9j\u00e0 en cours");
    }
    const std::pair<std::chrono::seconds, std::optional<ErreurMonPc::Sorte>> suite[] = {
        {10s, std::nullopt},
        {20s, std::nullopt},
        {30s, ErreurMonPc::Sorte::appairages_frequents},
        {59s, ErreurMonPc::Sorte::appairages_frequents},
        {60s, std::nullopt}, // the first has left the minute
        {65s, ErreurMonPc::Sorte::appairages_frequents},
        {80s, std::nullopt},
    };
    for (const auto& [apres, attendu] : suite) {
        SCOPED_TRACE(apres.count());
        auto tour = g.entrer(t0 + apres);
        if (attendu) {
            ASSERT_FALSE(tour);
            EXPECT_EQ(tour.error().sorte, *attendu);
        } else {
            EXPECT_TRUE(tour);
        }
    }
}
