// The mfpc_ commands through the real dispatcher and access check, on the headless backend,
// from the main window's site page: first start, settings, adding folders, listings,
// reads and the copies they note, and opening files in the program's windows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"
#include "appli/sortes_documents.hpp"
#include "dossiers_pc/etat.hpp"
#include "fichiers/etat.hpp"
#include "fichiers/jetons.hpp"
#include "hors_ligne/etat.hpp"
#include "office/etat.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
namespace fs = std::filesystem;
using json = nlohmann::json;
using Sorte = cadre::ReponseIpc::Sorte;
using Octets = std::vector<std::uint8_t>;

namespace {

const std::string DOCX = std::string("PK\x03\x04", 4) + "....[Content_Types].xml....";
const std::string PNG = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(24, '\0');

void poser(const fs::path& p, std::string_view contenu = "x")
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contenu;
}

std::string contenu_de(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

test::ReglagesEssai reglages_essai()
{
    appli::brancher_sortes_documents(); // the document kinds, as the program describes them at start
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) {
        c.gerer<dossiers_pc::EtatDossiersPc>()
            .gerer<office::FichiersPc>()
            .gerer<hors_ligne::HorsLigne>()
            .gerer<fichiers::Jetons>();
    };
    return r;
}

std::uint32_t u32(const Octets& o, std::size_t i)
{
    return o.at(i) | (o.at(i + 1) << 8) | (o.at(i + 2) << 16) | (static_cast<std::uint32_t>(o.at(i + 3)) << 24);
}

// The fields of the open answer: kind, then name, token, content per file.
struct Ouverture {
    std::uint32_t sorte = 0;
    std::vector<std::array<std::string, 3>> fichiers;
};

Ouverture decoder(const Octets& o)
{
    Ouverture r;
    r.sorte = u32(o, 0);
    const std::uint32_t n = u32(o, 4);
    std::size_t i = 8;
    for (std::uint32_t f = 0; f < n; ++f) {
        std::array<std::string, 3> champs;
        for (auto& c : champs) {
            const std::uint32_t l = u32(o, i);
            i += 4;
            c.assign(o.begin() + static_cast<std::ptrdiff_t>(i), o.begin() + static_cast<std::ptrdiff_t>(i + l));
            i += l;
        }
        r.fichiers.push_back(std::move(champs));
    }
    EXPECT_EQ(i, o.size());
    return r;
}

struct Monde {
    test::AppliEssai e{reglages_essai()};
    std::mutex m;
    std::optional<fs::path> choix; // the folder the picker answers; none: cancelled

    explicit Monde(bool dossiers_systeme = true)
    {
        // Nothing listens there: office documents open in the offline editor.
        e.env().definir("BRENZA_URL", "http://127.0.0.1:1");
        if (dossiers_systeme)
            for (const char* d : {"Documents", "Downloads", "Desktop"})
                fs::create_directories(home() / d);
        e.fenetre("main");
        e.moteur().repondre_dialogues([this](const cadre::DemandeDialogue& d) {
            std::lock_guard g(m);
            if (d.sorte == cadre::DemandeDialogue::Sorte::ouvrir && d.dossiers && choix)
                return cadre::ReponseDialogue{true, {choix->string()}};
            return cadre::ReponseDialogue{};
        });
    }

    fs::path home() { return e.env().home(); }
    fs::path fichier() { return e.env().donnees() / "com.brenza.desktop/mes_fichiers_dossiers_pc.json"; }

    cadre::ReponseIpc appeler(const std::string& commande, json corps = json::object(), const std::string& fenetre = "main")
    {
        return e.appeler(fenetre, commande, std::move(corps));
    }
    json valeur(const std::string& commande, json corps = json::object())
    {
        auto r = appeler(commande, corps);
        EXPECT_EQ(r.sorte, Sorte::valeur) << commande << " " << corps.dump() << " : " << r.erreur;
        return r.valeur;
    }
    std::string erreur(const std::string& commande, json corps = json::object(), const std::string& fenetre = "main")
    {
        auto r = appeler(commande, std::move(corps), fenetre);
        return r.sorte == Sorte::erreur ? r.erreur : "(pas d'erreur)";
    }
    Octets octets(const std::string& commande, json corps)
    {
        auto r = appeler(commande, corps);
        EXPECT_EQ(r.sorte, Sorte::octets) << commande << " " << corps.dump() << " : " << r.erreur;
        return r.octets;
    }
    json reglages(json actifs, json retires = json::array(), bool sous_dossiers = true)
    {
        return valeur("mfpc_enregistrer_reglages", {{"actifs", actifs}, {"retires", retires}, {"sousDossiers", sous_dossiers}});
    }
    // The folder the picker gives, added and active; its id.
    std::string ajouter(const fs::path& dossier)
    {
        {
            std::lock_guard g(m);
            choix = dossier;
        }
        auto vue = valeur("mfpc_ajouter");
        for (const auto& d : vue["dossiers"])
            if (d["nom"] == dossier.filename().string())
                return d["id"];
        ADD_FAILURE() << vue.dump();
        return {};
    }
    json entree(const json& liste, const std::string& rel)
    {
        for (const auto& e : liste["entrees"])
            if (e["rel"] == rel)
                return e;
        ADD_FAILURE() << rel << " absent de " << liste.dump().substr(0, 500);
        return json();
    }
};

json dossier(const json& vue, const std::string& id)
{
    for (const auto& d : vue["dossiers"])
        if (d["id"] == id)
            return d;
    return json();
}

TEST(DossiersPcReglages, LePremierDemarrageProposeLesDossiersDuSystemeInactifs)
{
    Monde w;
    const json vue = w.valeur("mfpc_etat");
    EXPECT_EQ(vue["sousDossiers"], true);
    ASSERT_EQ(vue["dossiers"].size(), 3u) << vue.dump();
    const char* ids[] = {"documents", "telechargements", "bureau"};
    const char* noms[] = {"Documents", "T\u00e9l\u00e9chargements", "Bureau"};
    const char* libelles[] = {"~/Documents", "~/Downloads", "~/Desktop"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& d = vue["dossiers"][i];
        EXPECT_EQ(d, (json{{"id", ids[i]}, {"nom", noms[i]}, {"libelle", libelles[i]}, {"connu", ids[i]},
                           {"actif", false}, {"nb", nullptr}, {"tronque", false}}));
    }
    EXPECT_EQ(vue["proposes"], json::array());
    const json stocke = json::parse(contenu_de(w.fichier()));
    EXPECT_EQ(stocke["initialise"], true);
    for (const auto& d : stocke["dossiers"])
        EXPECT_EQ(d["actif"], false) << d.dump();
    struct stat st {};
    ASSERT_EQ(::stat(w.fichier().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Nothing reaches the page until the user turns a folder on.
    poser(w.home() / "Documents/note.txt");
    for (const char* c : {"mfpc_lister", "mfpc_lire"})
        EXPECT_EQ(w.erreur(c, {{"id", "documents"}, {"rel", "note.txt"}}), "introuvable") << c;
    EXPECT_EQ(w.erreur("mfpc_tout", {{"id", "documents"}}), "introuvable");
}

TEST(DossiersPcReglages, SansTelechargementsIlResteProposeEtUnFichierIllisibleEstMisDeCote)
{
    Monde w(false);
    fs::create_directories(w.home() / "Documents");
    poser(w.fichier(), "{ pas du JSON");
    const json vue = w.valeur("mfpc_etat");
    ASSERT_EQ(vue["dossiers"].size(), 1u) << vue.dump();
    EXPECT_EQ(vue["dossiers"][0]["id"], "documents");
    EXPECT_EQ(vue["proposes"], (json::array({{{"connu", "telechargements"}, {"nom", "T\u00e9l\u00e9chargements"}, {"libelle", "~/Downloads"}},
                                             {{"connu", "bureau"}, {"nom", "Bureau"}, {"libelle", "~/Desktop"}}})));
    int mis_de_cote = 0;
    for (const auto& f : fs::directory_iterator(w.fichier().parent_path()))
        if (f.path().filename().string().starts_with("mes_fichiers_dossiers_pc.json.illisible-")) {
            ++mis_de_cote;
            EXPECT_EQ(contenu_de(f.path()), "{ pas du JSON");
        }
    EXPECT_EQ(mis_de_cote, 1);
}

TEST(DossiersPcReglages, LaPageActiveRetireEtCompte)
{
    Monde w;
    for (int i = 0; i < 3; ++i)
        poser(w.home() / "Documents" / ("f" + std::to_string(i)));
    poser(w.home() / "Documents/sous/g");
    poser(w.home() / "Downloads/t");

    json vue = w.reglages({"documents", "telechargements"}, {"bureau"});
    EXPECT_EQ(dossier(vue, "documents")["nb"], 4);
    EXPECT_EQ(dossier(vue, "documents")["tronque"], false);
    EXPECT_EQ(dossier(vue, "telechargements")["nb"], 1);
    EXPECT_TRUE(dossier(vue, "bureau").is_null());
    EXPECT_EQ(vue["proposes"], (json::array({{{"connu", "bureau"}, {"nom", "Bureau"}, {"libelle", "~/Desktop"}}})));

    // Without subfolders the count stops at the top; the lighter view has no counts.
    vue = w.reglages({"documents"}, json::array(), false);
    EXPECT_EQ(dossier(vue, "documents")["nb"], 3);
    EXPECT_TRUE(dossier(vue, "telechargements")["nb"].is_null());
    EXPECT_EQ(dossier(vue, "telechargements")["actif"], false);
    vue = w.valeur("mfpc_etat");
    EXPECT_TRUE(dossier(vue, "documents")["nb"].is_null());
    EXPECT_EQ(vue["sousDossiers"], false);

    // An id both kept active and removed is removed; unknown ids change nothing.
    vue = w.reglages({"documents", "inconnu"}, {"documents"});
    EXPECT_TRUE(dossier(vue, "documents").is_null());
    EXPECT_EQ(vue["dossiers"].size(), 1u);
    const json stocke = json::parse(contenu_de(w.fichier()));
    EXPECT_EQ(stocke["dossiers"].size(), 1u);
    EXPECT_EQ(stocke["sous_dossiers"], true);

    EXPECT_EQ(w.valeur("mfpc_reglages"), vue);
}

TEST(DossiersPcReglages, AjouterUnDossierConnuOuChoisi)
{
    Monde w;
    EXPECT_EQ(w.erreur("mfpc_ajouter", {{"connu", "images"}}), "connu");
    // Already listed but inactive: turned on again, not added twice.
    json vue = w.valeur("mfpc_ajouter", {{"connu", "documents"}});
    EXPECT_EQ(vue["dossiers"].size(), 3u);
    EXPECT_EQ(dossier(vue, "documents")["actif"], true);
    EXPECT_EQ(dossier(vue, "documents")["nb"], 0);

    w.reglages(json::array(), {"bureau"});
    vue = w.valeur("mfpc_ajouter", {{"connu", "bureau"}});
    EXPECT_EQ(dossier(vue, "bureau")["actif"], true);
    EXPECT_EQ(dossier(vue, "bureau")["nom"], "Bureau");

    // Cancelled picker: null, nothing changed.
    EXPECT_TRUE(w.valeur("mfpc_ajouter").is_null());
    const fs::path projets = w.home() / "Projets";
    poser(projets / "plan.txt");
    const std::string id = w.ajouter(projets);
    ASSERT_EQ(id.size(), 13u);
    EXPECT_EQ(id[0], 'd');
    EXPECT_TRUE(std::ranges::all_of(id.substr(1), [](char c) { return std::isxdigit(c) && !std::isupper(c); })) << id;
    vue = w.valeur("mfpc_etat");
    EXPECT_EQ(dossier(vue, id)["libelle"], "~/Projets");
    EXPECT_TRUE(dossier(vue, id)["connu"].is_null());
    // The same folder again, by another spelling: still one entry.
    w.ajouter(w.home() / "Projets/../Projets");
    EXPECT_EQ(w.valeur("mfpc_etat")["dossiers"].size(), 4u);

    struct Cas {
        fs::path choix;
        std::string erreur;
    };
    fs::create_symlink(projets, w.home() / "lien");
    const Cas refus[] = {{"/etc", "interdit"},
                         {"/", "interdit"},
                         {projets / "plan.txt", "dossier"},
                         {w.home() / "absent", "introuvable"},
                         {w.home() / "lien", "interdit"},
                         {w.e.env().donnees(), "interdit"}};
    for (const auto& c : refus) {
        {
            std::lock_guard g(w.m);
            w.choix = c.choix;
        }
        EXPECT_EQ(w.erreur("mfpc_ajouter"), c.erreur) << c.choix;
    }
}

TEST(DossiersPcReglages, SeulLaFenetrePrincipaleEstServie)
{
    Monde w;
    w.e.fenetre("office-0123456789abcdef01234567", true);
    const json corps = {{"id", "documents"}, {"rel", "a"}, {"cloud", "c"}, {"masque", false}, {"actifs", json::array()},
                        {"retires", json::array()}, {"sousDossiers", true}};
    for (const char* c : {"mfpc_etat", "mfpc_reglages", "mfpc_enregistrer_reglages", "mfpc_ajouter", "mfpc_lister",
                          "mfpc_tout", "mfpc_lire", "mfpc_ouvrir", "mfpc_noter_copie", "mfpc_oublier_copie"}) {
        const std::string e = w.erreur(c, corps, "office-0123456789abcdef01234567");
        // Refused either by the access table or by the command itself, never served.
        EXPECT_TRUE(e == "fenetre" || e.find("not allowed by ACL") != std::string::npos) << c << " : " << e;
    }
    EXPECT_FALSE(fs::exists(w.fichier()));
    // A missing argument is the framework's refusal, before anything else.
    EXPECT_NE(w.erreur("mfpc_enregistrer_reglages", {{"actifs", json::array()}, {"retires", json::array()}}).find("sousDossiers"), std::string::npos);
    EXPECT_NE(w.erreur("mfpc_lire", {{"id", 3}, {"rel", "a"}}), "(pas d'erreur)");
}

TEST(DossiersPcReglages, ArgumentsLusDansLOrdre)
{
    Monde w;
    const auto absent = [](const char* commande, const char* cle) {
        return std::string("commande ") + commande + " : argument requis absent : " + cle;
    };
    struct Cas {
        const char* commande;
        json corps;
        std::string erreur;
    };
    const Cas cas[] = {
        {"mfpc_lister", json::object(), absent("mfpc_lister", "id")},
        {"mfpc_lister", {{"id", "documents"}}, absent("mfpc_lister", "rel")},
        {"mfpc_tout", json::object(), absent("mfpc_tout", "id")},
        {"mfpc_lire", json::object(), absent("mfpc_lire", "id")},
        {"mfpc_lire", {{"id", "documents"}}, absent("mfpc_lire", "rel")},
        {"mfpc_ouvrir", json::object(), absent("mfpc_ouvrir", "id")},
        {"mfpc_noter_copie", json::object(), absent("mfpc_noter_copie", "id")},
        {"mfpc_noter_copie", {{"id", "documents"}}, absent("mfpc_noter_copie", "rel")},
        {"mfpc_noter_copie", {{"id", "documents"}, {"rel", "a"}}, absent("mfpc_noter_copie", "cloud")},
        {"mfpc_noter_copie", {{"id", "documents"}, {"rel", "a"}, {"cloud", "c"}}, absent("mfpc_noter_copie", "masque")},
        {"mfpc_oublier_copie", json::object(), absent("mfpc_oublier_copie", "id")},
        {"mfpc_oublier_copie", {{"id", "documents"}}, absent("mfpc_oublier_copie", "rel")},
        {"mfpc_enregistrer_reglages", json::object(), absent("mfpc_enregistrer_reglages", "actifs")},
        {"mfpc_enregistrer_reglages", {{"actifs", json::array()}}, absent("mfpc_enregistrer_reglages", "retires")},
        {"mfpc_enregistrer_reglages",
         {{"actifs", json::array()}, {"retires", json::array()}},
         absent("mfpc_enregistrer_reglages", "sousDossiers")},
        {"mfpc_ajouter", {{"connu", "inconnu"}}, "connu"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(w.erreur(c.commande, c.corps), c.erreur) << c.commande << " " << c.corps.dump();
    // A key of the wrong kind is named, whatever follows it.
    EXPECT_NE(w.erreur("mfpc_oublier_copie", {{"id", 3}}).find("argument \u00ab id \u00bb invalide"), std::string::npos);
    EXPECT_NE(w.erreur("mfpc_ajouter", {{"connu", 3}}).find("argument \u00ab connu \u00bb invalide"), std::string::npos);
}

struct Fichiers : ::testing::Test {
    Monde w;
    fs::path docs = w.home() / "Documents";
    void SetUp() override { w.reglages({"documents"}); }
};

TEST_F(Fichiers, ListerPlafonneEtSousDossiers)
{
    for (int i = 0; i < 3001; ++i)
        poser(docs / "plein" / ("f" + std::to_string(i)));
    json l = w.valeur("mfpc_lister", {{"id", "documents"}, {"rel", "plein"}});
    EXPECT_EQ(l["entrees"].size(), 3000u);
    EXPECT_EQ(l["tronque"], true);
    const json premier = l["entrees"][0];
    EXPECT_EQ(premier["dossier"], false);
    EXPECT_TRUE(premier["copie"].is_null());
    EXPECT_EQ(premier.size(), 6u);
    fs::remove_all(docs / "plein");

    poser(docs / "Zeta/dedans.txt", "abc");
    poser(docs / "alpha");
    poser(docs / "Beta");
    poser(docs / ".DS_Store");
    l = w.valeur("mfpc_lister", {{"id", "documents"}, {"rel", ""}});
    ASSERT_EQ(l["entrees"].size(), 3u) << l.dump();
    EXPECT_EQ(l["entrees"][0]["nom"], "Zeta");
    EXPECT_EQ(l["entrees"][1]["nom"], "alpha");
    EXPECT_EQ(l["entrees"][2]["nom"], "Beta");
    EXPECT_EQ(l["tronque"], false);
    l = w.valeur("mfpc_tout", {{"id", "documents"}});
    EXPECT_EQ(w.entree(l, "Zeta/dedans.txt")["taille"], 3);
    EXPECT_EQ(l["entrees"].size(), 3u);

    EXPECT_EQ(w.erreur("mfpc_lister", {{"id", "documents"}, {"rel", "../Downloads"}}), "interdit");
    EXPECT_EQ(w.erreur("mfpc_lire", {{"id", "documents"}, {"rel", ""}}), "dossier");
    EXPECT_EQ(w.erreur("mfpc_lire", {{"id", "documents"}, {"rel", "Zeta"}}), "dossier");
    EXPECT_EQ(w.erreur("mfpc_lire", {{"id", "documents"}, {"rel", "absent"}}), "introuvable");
    auto o = w.octets("mfpc_lire", {{"id", "documents"}, {"rel", "Zeta//dedans.txt"}});
    EXPECT_EQ(std::string(o.begin(), o.end()), "abc");

    // Subfolders off: the top's files only, no path with "/".
    w.reglages({"documents"}, json::array(), false);
    l = w.valeur("mfpc_lister", {{"id", "documents"}, {"rel", ""}});
    EXPECT_EQ(l["entrees"].size(), 2u);
    EXPECT_EQ(w.erreur("mfpc_lister", {{"id", "documents"}, {"rel", "Zeta"}}), "interdit");
    EXPECT_EQ(w.erreur("mfpc_lire", {{"id", "documents"}, {"rel", "Zeta/dedans.txt"}}), "interdit");
    EXPECT_EQ(w.valeur("mfpc_tout", {{"id", "documents"}})["entrees"].size(), 2u);
    o = w.octets("mfpc_lire", {{"id", "documents"}, {"rel", "alpha"}});
    EXPECT_EQ(std::string(o.begin(), o.end()), "x");
}

TEST_F(Fichiers, UneCopieNoteeRetientLaVersionLueEtSignaleLeChangement)
{
    const fs::path f = docs / "rapport.txt";
    poser(f, "version 1");
    poser(docs / "autre.txt", "stable");
    const json corps = {{"id", "documents"}, {"rel", "rapport.txt"}};
    auto copie = [&](const std::string& rel) {
        return w.entree(w.valeur("mfpc_lister", {{"id", "documents"}, {"rel", ""}}), rel)["copie"];
    };

    auto lu = w.octets("mfpc_lire", corps);
    EXPECT_EQ(std::string(lu.begin(), lu.end()), "version 1");
    // The file changes after the read (a touch, then new content) and before the note.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(test::executer({"touch", f.string()}).code, 0);
    EXPECT_TRUE(w.valeur("mfpc_noter_copie", {{"id", "documents"}, {"rel", "rapport.txt"}, {"cloud", "nuage-1"}, {"masque", false}}).is_null());
    json c = copie("rapport.txt");
    EXPECT_EQ(c["change"], true) << c.dump();
    EXPECT_EQ(c["cloud"], "nuage-1");
    EXPECT_EQ(c["masque"], false);
    EXPECT_GT(c["le"].get<std::uint64_t>(), 1600000000000u);
    EXPECT_EQ(c.size(), 4u);

    // The read is used once: a second note records the file as it is now.
    ASSERT_TRUE(w.valeur("mfpc_noter_copie", {{"id", "documents"}, {"rel", "rapport.txt"}, {"cloud", "nuage-2"}, {"masque", true}}).is_null());
    c = copie("rapport.txt");
    EXPECT_EQ(c["change"], false);
    EXPECT_EQ(c["cloud"], "nuage-2");
    EXPECT_EQ(c["masque"], true);
    poser(f, "version 2, plus longue");
    EXPECT_EQ(copie("rapport.txt")["change"], true);

    // Without a read: the current version; and it survives the file being written back.
    w.valeur("mfpc_noter_copie", {{"id", "documents"}, {"rel", "autre.txt"}, {"cloud", "n"}, {"masque", false}});
    EXPECT_EQ(copie("autre.txt")["change"], false);
    EXPECT_EQ(json::parse(contenu_de(w.fichier()))["copies"].size(), 2u);
    EXPECT_TRUE(w.valeur("mfpc_tout", {{"id", "documents"}})["entrees"][0]["copie"].is_object());

    EXPECT_TRUE(w.valeur("mfpc_oublier_copie", {{"id", "documents"}, {"rel", "autre.txt"}}).is_null());
    EXPECT_TRUE(copie("autre.txt").is_null());
    EXPECT_EQ(json::parse(contenu_de(w.fichier()))["copies"].size(), 1u);
    // Forgetting what was never noted still succeeds, folder or not.
    EXPECT_TRUE(w.valeur("mfpc_oublier_copie", {{"id", "inconnu"}, {"rel", "x"}}).is_null());
    EXPECT_EQ(w.erreur("mfpc_noter_copie", {{"id", "inconnu"}, {"rel", "x"}, {"cloud", "n"}, {"masque", false}}), "introuvable");
    EXPECT_EQ(w.erreur("mfpc_noter_copie", {{"id", "documents"}, {"rel", "../x"}, {"cloud", "n"}, {"masque", false}}), "interdit");

    // A folder never shows a copy, even under the key of a noted one.
    fs::remove(f);
    fs::create_directories(f);
    EXPECT_TRUE(copie("rapport.txt").is_null());
}

TEST_F(Fichiers, OuvrirUnPdfUneImageOuUnDocumentOffice)
{
    std::string pdf = std::string(100, ' ') + "%PDF-1.7\n contenu";
    poser(docs / "doc.pdf", pdf);
    Ouverture o = decoder(w.octets("mfpc_ouvrir", {{"id", "documents"}, {"rel", "doc.pdf"}}));
    EXPECT_EQ(o.sorte, 0u);
    ASSERT_EQ(o.fichiers.size(), 1u);
    EXPECT_EQ(o.fichiers[0][0], "doc.pdf");
    EXPECT_EQ(o.fichiers[0][2], pdf);
    const std::string jeton = o.fichiers[0][1];
    EXPECT_EQ(jeton.size(), 32u);
    EXPECT_EQ(fichiers::fichiers_chemin_du_jeton(w.e.appli(), jeton, "main"), fs::canonical(docs / "doc.pdf"));
    EXPECT_FALSE(fichiers::fichiers_chemin_du_jeton(w.e.appli(), jeton, "pdf-autre"));

    poser(docs / "photo.bin", PNG);
    o = decoder(w.octets("mfpc_ouvrir", {{"id", "documents"}, {"rel", "photo.bin"}}));
    EXPECT_EQ(o.sorte, 0u);
    EXPECT_EQ(o.fichiers.at(0)[0], "photo.bin");
    EXPECT_EQ(o.fichiers.at(0)[1], "");
    EXPECT_EQ(o.fichiers.at(0)[2], PNG);

    struct Cas {
        std::string nom;
        std::string contenu;
        std::string erreur;
    };
    const Cas refus[] = {{"vide.pdf", "", "fichier vide"},
                         {"loin.pdf", std::string(1020, ' ') + "%PDF-1.7" + std::string(100, ' '), "ni un PDF ni une image"},
                         {"texte.txt", "bonjour", "ni un PDF ni une image"}};
    for (const auto& c : refus) {
        poser(docs / c.nom, c.contenu);
        EXPECT_EQ(w.erreur("mfpc_ouvrir", {{"id", "documents"}, {"rel", c.nom}}), c.erreur) << c.nom;
    }

    // An office document opens in the office window: kind 1 and no file.
    poser(docs / "rapport.DOCX", DOCX);
    const Octets r = w.octets("mfpc_ouvrir", {{"id", "documents"}, {"rel", "rapport.DOCX"}});
    EXPECT_EQ(r, (Octets{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(test::attendre(
        [&] {
            const auto labels = w.e.moteur().labels();
            return std::ranges::any_of(labels, [](const std::string& l) { return l.starts_with("office-"); });
        },
        std::chrono::seconds(20)));
    poser(docs / "faux.docx", "pas un document");
    EXPECT_NE(w.erreur("mfpc_ouvrir", {{"id", "documents"}, {"rel", "faux.docx"}}).find("contenu"), std::string::npos);
}

} // namespace
