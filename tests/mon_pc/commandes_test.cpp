// The phone's access through the real dispatcher, headless: settings, the folder guard,
// pairing and sessions, the request processor, listings and reads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "coquille/texte.hpp"
#include "monde.hpp"

using namespace zizuze;
using namespace zizuze::test::mon_pc;


TEST(MonPcReglages, DefautsFichierStableEtFichierIllisibleMisDeCote)
{
    {
        MondeMonPc m;
        auto vue = m.valeur("monpc_reglages");
        EXPECT_EQ(vue, json::parse(R"({"actif":false,"dossiers":[],"telephones":[],"veille":true})"));
        auto activee = m.valeur("monpc_activer", {{"actif", true}});
        ASSERT_EQ(activee["dossiers"].size(), 1u) << activee.dump();
        EXPECT_EQ(activee["dossiers"][0]["nom"], "Re\u00e7us de mon t\u00e9l\u00e9phone");
        EXPECT_EQ(activee["dossiers"][0]["droit"], "recevoir");
        EXPECT_TRUE(activee["dossiers"][0]["recus"]);
        EXPECT_TRUE(fs::is_directory(m.home() / "Downloads/Re\u00e7us de mon t\u00e9l\u00e9phone"));
        // Switched on again: no second receive folder; the same settings give the same bytes.
        const std::string premier = lire_texte(m.donnees() / "mon-pc.json");
        EXPECT_EQ(m.valeur("monpc_activer", {{"actif", true}})["dossiers"].size(), 1u);
        EXPECT_EQ(lire_texte(m.donnees() / "mon-pc.json"), premier);
        EXPECT_FALSE(premier.ends_with('\n'));
        EXPECT_TRUE(premier.starts_with("{\n  \"actif\": true,\n  \"dossiers\": [\n    {\n      \"id\": ")) << premier;
        EXPECT_EQ(fs::status(m.donnees() / "mon-pc.json").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        auto j = m.journal();
        ASSERT_EQ(j.size(), 2u);
        EXPECT_EQ(j[0]["action"], "active");
        // The page reads the journal newest first, as many lines as it asks, 500 at most.
        ecrire(m.donnees() / "mon-pc-journal.jsonl", lire_texte(m.donnees() / "mon-pc-journal.jsonl") + "pas du json\n");
        EXPECT_EQ(m.valeur("monpc_journal", {{"n", 2}}).size(), 1u);
        EXPECT_EQ(m.valeur("monpc_journal", {{"n", 3}}), json::array({j[1], j[0]}));
        EXPECT_EQ(m.valeur("monpc_journal", {{"n", 0}}), json::array());
        EXPECT_EQ(m.valeur("monpc_notifier", {{"titre", "t"}, {"corps", "c"}, {"voir", "v"}, {"couper", "x"}}), nullptr);
        EXPECT_EQ(m.erreur("monpc_droit", {{"id", activee["dossiers"][0]["id"]}, {"droit", "Voir"}}), "droit");
        EXPECT_EQ(m.erreur("monpc_droit", {{"id", "inconnu"}, {"droit", "voir"}}), "introuvable");
    }
    {
        // A file this program cannot read is set aside whole; the defaults never overwrite it.
        MondeMonPc m;
        const std::string mauvais = R"({"actif": true, "actif": false})";
        ecrire(m.donnees() / "mon-pc.json", mauvais);
        EXPECT_EQ(m.valeur("monpc_reglages")["actif"], false);
        std::vector<fs::path> cote;
        for (const auto& e : fs::directory_iterator(m.donnees()))
            if (e.path().filename().string().starts_with("mon-pc.json.illisible-"))
                cote.push_back(e.path());
        ASSERT_EQ(cote.size(), 1u);
        EXPECT_EQ(lire_texte(cote[0]), mauvais);
        EXPECT_FALSE(fs::exists(m.donnees() / "mon-pc.json"));
        m.valeur("monpc_veille", {{"actif", false}});
        EXPECT_EQ(lire_texte(cote[0]), mauvais);
    }
}

TEST(MonPcReglages, CeQuiNEstPasUnFichierEstMisDeCote)
{
    // A pipe in the settings' place must not hold the command until someone writes to it.
    const std::function<void(const fs::path&)> poses[] = {
        [](const fs::path& p) { fs::create_directory(p); },
        [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
        [](const fs::path& p) {
            ecrire(p.parent_path() / "vrai.json", R"({"actif": true})");
            fs::create_symlink(p.parent_path() / "vrai.json", p);
        },
    };
    for (std::size_t i = 0; i < std::size(poses); ++i) {
        SCOPED_TRACE(i);
        MondeMonPc m;
        fs::create_directories(m.donnees());
        poses[i](m.donnees() / "mon-pc.json");
        EXPECT_EQ(m.valeur("monpc_reglages")["actif"], false);
        EXPECT_FALSE(fs::exists(fs::symlink_status(m.donnees() / "mon-pc.json")));
        std::size_t cote = 0;
        for (const auto& e : fs::directory_iterator(m.donnees()))
            cote += e.path().filename().string().starts_with("mon-pc.json.illisible-");
        EXPECT_EQ(cote, 1u);
    }
}

TEST(MonPcReglages, FichierLuAvecSesDefautsEtSesFormes)
{
    struct Cas {
        const char* texte;
        bool valide;
    };
    const Cas cas[] = {
        {R"({"telephones": [{"id": "a", "nom": "b", "empreinte_fichiers": "c", "empreinte_sauvegarde": "d", "cree": 1}]})", true},
        {R"({"actif": true, "version": 3})", true},
        {R"({"dossiers": [["x", "X", "/nulle/part", "voir"]]})", true},
        {R"({"dossiers": [{"id": "x", "nom": "X", "chemin": "/a", "droit": "lire"}]})", false},
        {R"({"telephones": [{"id": "a", "nom": "b", "empreinte_fichiers": "c", "empreinte_sauvegarde": "d", "cree": -1}]})", false},
        {R"({"telephones": [{"id": "a", "nom": "b", "empreinte_fichiers": "c", "empreinte_sauvegarde": "d", "cree": 1.5}]})", false},
        {R"({"dossiers": [{"id": "x", "nom": "X", "chemin": "/a"}]})", false},
        {R"({} x)", false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte);
        MondeMonPc m;
        ecrire(m.donnees() / "mon-pc.json", c.texte);
        auto vue = m.valeur("monpc_reglages");
        EXPECT_EQ(fs::exists(m.donnees() / "mon-pc.json"), c.valide);
        if (std::string_view(c.texte).find("\"cree\": 1}") != std::string_view::npos && c.valide) {
            ASSERT_EQ(vue["telephones"].size(), 1u);
            EXPECT_EQ(vue["telephones"][0]["vu"], 0);
            EXPECT_EQ(vue["telephones"][0]["sauvegarde"]["active"], false);
            EXPECT_EQ(vue["veille"], true);
            // Saved again: declared key order, the unknown keys gone.
            m.valeur("monpc_veille", {{"actif", true}});
            const auto t = lire_texte(m.donnees() / "mon-pc.json");
            EXPECT_LT(t.find("\"racine\": null"), t.find("\"par_mois\": true"));
            EXPECT_LT(t.find("\"actif\""), t.find("\"veille\""));
        }
    }
}

TEST(MonPcReglages, ArgumentsLusDansLOrdre)
{
    MondeMonPc w;
    // Each key in turn, in the command's order, before the state; texts of the dispatcher.
    struct Cas {
        const char* commande;
        json corps;
        std::string erreur;
    };
    const auto absent = [](const char* commande, const char* cle) {
        return std::string("commande ") + commande + " : argument requis absent : " + cle;
    };
    const Cas cas[] = {
        {"monpc_activer", json::object(), absent("monpc_activer", "actif")},
        {"monpc_veille", json::object(), absent("monpc_veille", "actif")},
        {"monpc_pem", json::object(), absent("monpc_pem", "actif")},
        {"monpc_droit", json::object(), absent("monpc_droit", "id")},
        {"monpc_droit", {{"id", "x"}}, absent("monpc_droit", "droit")},
        {"monpc_retirer_dossier", json::object(), absent("monpc_retirer_dossier", "id")},
        {"monpc_oublier_telephone", json::object(), absent("monpc_oublier_telephone", "id")},
        {"monpc_oublier_telephone", {{"id", "t"}}, absent("monpc_oublier_telephone", "sauvegardeSeulement")},
        {"monpc_journal",
         {{"n", -1}},
         "commande monpc_journal : argument \u00ab n \u00bb invalide : nombre entier attendu entre 0 et "
         "18446744073709551615, re\u00e7u -1"},
        {"monpc_notifier", json::object(), absent("monpc_notifier", "titre")},
        {"monpc_notifier", {{"titre", "t"}}, absent("monpc_notifier", "corps")},
        {"monpc_notifier", {{"titre", "t"}, {"corps", "c"}}, absent("monpc_notifier", "voir")},
        {"monpc_notifier", {{"titre", "t"}, {"corps", "c"}, {"voir", "v"}}, absent("monpc_notifier", "couper")},
        {"monpc_demande", json::object(), absent("monpc_demande", "demande")},
        {"monpc_lire",
         {{"session", "s"}, {"j", "j"}, {"debut", 0}, {"longueur", 1}},
         absent("monpc_lire", "telecharger")},
        {"monpc_lire", json::object(), absent("monpc_lire", "session")},
        {"monpc_lire", {{"session", "s"}}, absent("monpc_lire", "j")},
        {"monpc_lire", {{"session", "s"}, {"j", "j"}}, absent("monpc_lire", "debut")},
        {"monpc_lire", {{"session", "s"}, {"j", "j"}, {"debut", 0}}, absent("monpc_lire", "longueur")},
        {"monpc_ajouter_dossier", {{"connu", "documents"}}, absent("monpc_ajouter_dossier", "droit")},
        {"monpc_ajouter_dossier", {{"connu", 3}}, "commande monpc_ajouter_dossier : argument \u00ab connu \u00bb invalide : "
                                                   "[json.exception.type_error.302] type must be string, but is number"},
        {"monpc_ajouter_dossier", {{"connu", "inconnu"}, {"droit", "n'importe"}}, "droit"},
        {"monpc_ajouter_dossier", {{"connu", "inconnu"}, {"droit", "voir"}}, "connu"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(w.erreur(c.commande, c.corps), c.erreur) << c.commande << " " << c.corps.dump();

    // Every key given, the page's notification is answered.
    const json complet = {{"titre", "t"}, {"corps", "c"}, {"voir", "v"}, {"couper", "k"}};
    EXPECT_EQ(w.valeur("monpc_notifier", complet), json(nullptr));
}

TEST(MonPcGarde, DossiersPartagesOuRefuses)
{
    MondeMonPc m;
    const fs::path h = m.home();
    fs::create_directories(h / ".config/x");
    fs::create_directories(h / ".ssh");
    fs::create_directories(h / ".local/share/com.brenza.desktop");
    fs::create_directories(h / ".cache/y");
    fs::create_directories(h / "Documents/projets");
    fs::create_symlink(h / "Documents", h / "lien");
    ecrire(h / "fichier.txt", "x");
    const fs::path non_utf8 = h / "Documents" / std::string("caf\xE9");
    fs::create_directories(non_utf8);
    struct Cas {
        fs::path chemin;
        std::string attendu;
    };
    const Cas cas[] = {
        {h, "interdit"},       {"/", "interdit"},          {"/etc", "interdit"},       {"/usr/share", "interdit"},
        {"/proc/self", "interdit"}, {h / ".config/x", "interdit"}, {h / ".ssh", "interdit"},
        {h / ".local/share/com.brenza.desktop", "interdit"}, {h / ".cache/y", "interdit"}, {h / "lien", "interdit"},
        {h / "fichier.txt", "dossier"}, {h / "absent", "introuvable"}, {non_utf8, "nom"},
        {h / "Documents/projets", ""},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.chemin.string());
        m.choix = c.chemin;
        EXPECT_EQ(m.erreur("monpc_ajouter_dossier", {{"droit", "voir"}}), c.attendu);
    }
    // An unknown right is refused before any dialog; a cancelled dialog answers null.
    const auto dialogues = m.essai.moteur().dialogues().size();
    EXPECT_EQ(m.erreur("monpc_ajouter_dossier", {{"droit", "Voir"}, {"connu", "documents"}}), "droit");
    EXPECT_EQ(m.essai.moteur().dialogues().size(), dialogues);
    m.choix.clear();
    EXPECT_TRUE(m.valeur("monpc_ajouter_dossier", {{"droit", "voir"}}).is_null());
    EXPECT_EQ(m.erreur("monpc_ajouter_dossier", {{"droit", "voir"}, {"connu", "musique"}}), "connu");
    auto vue = m.valeur("monpc_ajouter_dossier", {{"droit", "voir"}, {"connu", "documents"}});
    ASSERT_EQ(vue["dossiers"].size(), 2u);
    EXPECT_EQ(vue["dossiers"][1]["nom"], "Documents");
    // Added again with another right: the first right stays.
    vue = m.valeur("monpc_ajouter_dossier", {{"droit", "recevoir"}, {"connu", "documents"}});
    EXPECT_EQ(vue["dossiers"].size(), 2u);
    EXPECT_EQ(vue["dossiers"][1]["droit"], "voir");
    // 24 folders at most; a folder already shared is still accepted then.
    // A long name is kept to its first 60 characters.
    fs::create_directories(h / std::string(70, 'n'));
    m.choix = h / std::string(70, 'n');
    EXPECT_EQ(m.valeur("monpc_ajouter_dossier", {{"droit", "voir"}})["dossiers"][2]["nom"], std::string(60, 'n'));
    for (int i = 0; i < 21; ++i)
        fs::create_directories(h / ("p" + std::to_string(i)));
    for (int i = 0; i < 21; ++i) {
        m.choix = h / ("p" + std::to_string(i));
        m.erreur("monpc_ajouter_dossier", {{"droit", "voir"}});
    }
    vue = m.valeur("monpc_reglages");
    EXPECT_EQ(vue["dossiers"].size(), 24u);
    m.choix = h / "Documents";
    EXPECT_EQ(m.erreur("monpc_ajouter_dossier", {{"droit", "voir"}}), "");
    fs::create_directories(h / "encore");
    m.choix = h / "encore";
    EXPECT_EQ(m.erreur("monpc_ajouter_dossier", {{"droit", "voir"}}), "taille");
}
