// The offline page's commands through the real dispatcher and access check, from the main
// window's local page, with the dialogs answered by stand-ins.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "../cadre/essai.hpp"
#include "cadre/pages_locales/pages_locales.hpp"
#include "coquille/dossiers_appli.hpp"
#include "ecoute.hpp"
#include "hors_ligne/commandes.hpp"
#include "hors_ligne/ecran_local.hpp"
#include "hors_ligne/etat.hpp"
#include "hors_ligne/ouverture.hpp"
#include "hors_ligne/recents.hpp"

using namespace zizuze;
using namespace zizuze::hors_ligne;
namespace fs = std::filesystem;
using json = nlohmann::json;
using Sorte = cadre::ReponseIpc::Sorte;

namespace {

// Stand-ins of the document windows' readers: they note what they were given and refuse
// the files named "illisible".
struct Lecteurs {
    std::mutex m;
    std::vector<std::string> ouverts;

    Lecteurs()
    {
        auto lire = [this](const cadre::Application& a, const fs::path& p) -> std::expected<void, std::string> {
            if (p.stem() == "illisible")
                return std::unexpected("lecture impossible : " + p.filename().string());
            std::lock_guard g(m);
            ouverts.push_back(p.string());
            hors_ligne_retenir_recent(a, p);
            return {};
        };
        installer_lecteur_texte(lire);
        installer_lecteur_office(lire);
    }
    ~Lecteurs()
    {
        installer_lecteur_texte({});
        installer_lecteur_office({});
    }
    std::vector<std::string> liste()
    {
        std::lock_guard g(m);
        return ouverts;
    }
};

struct MondeCommandes {
    static test::ReglagesEssai reglages()
    {
        test::ReglagesEssai r;
        r.constructeur = [](cadre::Constructeur& c) { c.gerer<HorsLigne>(); };
        return r;
    }
    test::AppliEssai essai{reglages()};
    test::PortLocal site;

    MondeCommandes()
    {
        essai.env().definir("BRENZA_URL", site.origine() + "/");
        essai.fenetre("main");
        essai.fenetre("office-1", true);
    }
    cadre::ReponseIpc appeler(const std::string& commande, coquille::CorpsIpc corps = json::object(),
                              coquille::EntetesIpc entetes = {}, const std::string& fenetre = "main")
    {
        cadre::RequeteIpc r;
        r.commande = commande;
        r.fenetre = fenetre;
        r.webview = fenetre;
        r.origine = test::AppliEssai::propre();
        r.corps = std::move(corps);
        r.entetes = std::move(entetes);
        return essai.moteur().invoquer(std::move(r)).get();
    }
    void choisir(std::vector<std::string> chemins, bool accepte = true)
    {
        essai.moteur().repondre_dialogues([=](const cadre::DemandeDialogue&) {
            return cadre::ReponseDialogue{accepte, chemins};
        });
    }
    fs::path maison() { return essai.env().home(); }
};

std::vector<std::uint8_t> octets(std::string_view s)
{
    return {s.begin(), s.end()};
}

} // namespace

TEST(CommandesHorsLigne, RecentsEtOuvertureDUnRecent)
{
    MondeCommandes m;
    Lecteurs lecteurs;
    auto a = m.maison() / "Documents" / "a.docx";
    auto b = m.maison() / "b.txt";
    test::ecrire_fichier(a, "x");
    test::ecrire_fichier(b, "x");
    auto etat = m.essai.appli().etat<HorsLigne>();
    retenir_recent(*etat, a);
    retenir_recent(*etat, b);
    retenir_recent(*etat, m.maison() / "parti.xlsx");

    auto r = m.appeler("ohl_recents");
    ASSERT_EQ(r.sorte, Sorte::texte_json) << r.erreur;
    auto vue = json::parse(r.texte_json);
    ASSERT_EQ(vue.size(), 2u);
    EXPECT_EQ(vue[0]["nom"], "b.txt");
    EXPECT_EQ(vue[1]["dossier"], "~/Documents");

    // Other windows are refused; the reachability question is for them too.
    EXPECT_EQ(m.appeler("ohl_recents", json::object(), {}, "office-1").sorte, Sorte::erreur);
    EXPECT_EQ(m.appeler("ohl_site_joignable", json::object(), {}, "office-1").valeur, false);

    struct Cas {
        std::string id;
        std::string erreur;
    };
    const std::string id_a = vue[1]["id"];
    std::string majuscules = id_a;
    for (auto& c : majuscules)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Cas cas[] = {
        {id_a.substr(0, 23), "identifiant refusé"},
        {id_a.substr(0, 23) + "g", "identifiant refusé"},
        {std::string(24, '0'), "document introuvable"},
        {majuscules, "document introuvable"},
    };
    for (const auto& c : cas) {
        auto e = m.appeler("ohl_ouvrir_recent", json{{"id", c.id}});
        ASSERT_EQ(e.sorte, Sorte::erreur) << c.id;
        if (!c.erreur.empty()) {
            EXPECT_EQ(e.erreur, c.erreur) << c.id;
        }
    }
    EXPECT_EQ(m.appeler("ohl_ouvrir_recent", json::object()).sorte, Sorte::erreur);
    auto ouvert = m.appeler("ohl_ouvrir_recent", json{{"id", id_a}});
    ASSERT_NE(ouvert.sorte, Sorte::erreur) << ouvert.erreur;
    EXPECT_TRUE(ouvert.valeur.is_null());
    EXPECT_EQ(lecteurs.liste(), std::vector<std::string>{a.string()});
    EXPECT_EQ(hors_ligne_lire_recents().front().chemin, a.string());
    // Every entry is looked at, those the view leaves out too: the reader has the last word.
    auto parti = m.appeler("ohl_ouvrir_recent", json{{"id", empreinte_sha256_courte((m.maison() / "parti.xlsx").string())}});
    EXPECT_NE(parti.sorte, Sorte::erreur) << parti.erreur;
    EXPECT_EQ(lecteurs.liste().back(), (m.maison() / "parti.xlsx").string());
}

TEST(CommandesHorsLigne, OuvrirDesFichiers)
{
    MondeCommandes m;
    Lecteurs lecteurs;
    m.choisir({}, false);
    auto r = m.appeler("ohl_ouvrir_fichier");
    EXPECT_EQ(r.valeur, 0) << r.erreur;
    auto d = m.essai.moteur().dialogues().back();
    EXPECT_EQ(d.sorte, cadre::DemandeDialogue::Sorte::ouvrir);
    EXPECT_TRUE(d.multiple);
    EXPECT_EQ(d.fenetre, "main");
    ASSERT_EQ(d.filtres.size(), 1u);
    EXPECT_EQ(d.filtres[0].nom, "Word, Excel, PowerPoint, CSV, TXT");
    EXPECT_EQ(d.dossier_depart, (m.maison() / "Documents").string());

    auto dossier = m.maison() / "Bureau";
    m.choisir({(dossier / "un.docx").string(), (dossier / "illisible.xlsx").string(), (dossier / "trois.csv").string()});
    EXPECT_EQ(m.appeler("ohl_ouvrir_fichier").valeur, 2);
    EXPECT_EQ(lecteurs.liste().size(), 2u);

    m.choisir({(dossier / "illisible.txt").string()});
    r = m.appeler("ohl_ouvrir_fichier");
    ASSERT_EQ(r.sorte, Sorte::erreur);
    EXPECT_EQ(r.erreur, "lecture impossible : illisible.txt");
}

TEST(CommandesHorsLigne, NouveauDocument)
{
    MondeCommandes m;
    auto nom = [](const char* n) { return coquille::EntetesIpc{{"x-brenza-nom", n}}; };
    // The blank document that the page fetches from the embedded models.
    auto modele = pages_locales::page("/hors-ligne/modeles/fr/vierge.docx");
    ASSERT_TRUE(modele);
    ASSERT_TRUE(est_office_ooxml(modele->contenu));

    struct Refus {
        std::vector<std::uint8_t> corps;
        const char* nom;
        const char* erreur;
    };
    const Refus refus[] = {
        {octets("a;b"), "Liste.csv", "format non autorisé : csv"},
        {octets("x"), "Image.png", "format non autorisé : png"},
        {octets("pas un zip"), "Document.docx", "le contenu ne correspond pas au format"},
        {octets(std::string("MZ\x90", 3)), "Texte.txt", "le contenu ne correspond pas au format"},
    };
    for (const auto& c : refus) {
        auto r = m.appeler("ohl_nouveau", c.corps, nom(c.nom));
        ASSERT_EQ(r.sorte, Sorte::erreur) << c.nom;
        EXPECT_EQ(r.erreur, c.erreur) << c.nom;
    }
    EXPECT_TRUE(m.essai.moteur().dialogues().empty());

    // Cancelled save panel: false, nothing written.
    m.choisir({}, false);
    EXPECT_EQ(m.appeler("ohl_nouveau", modele->contenu, nom("Document.docx")).valeur, false);
    auto d = m.essai.moteur().dialogues().back();
    EXPECT_EQ(d.sorte, cadre::DemandeDialogue::Sorte::enregistrer);
    EXPECT_EQ(d.nom_propose, "Document.docx");
    ASSERT_EQ(d.filtres.size(), 1u);
    EXPECT_EQ(d.filtres[0].nom, "DOCX");
    EXPECT_EQ(d.filtres[0].extensions, std::vector<std::string>{"docx"});

    // Without the office windows the document is written, then refused by the opener.
    auto dossier = m.maison() / "Rapports";
    fs::create_directories(dossier);
    m.choisir({(dossier / "Bilan").string()});
    auto r = m.appeler("ohl_nouveau", modele->contenu, nom("Document.docx"));
    ASSERT_EQ(r.sorte, Sorte::erreur);
    EXPECT_EQ(r.erreur, REFUS_SANS_FENETRE);
    EXPECT_EQ(test::lire_fichier(dossier / "Bilan.docx"),
              std::string(modele->contenu.begin(), modele->contenu.end()));

    // With them: true, handed to the office reader, which remembers it.
    Lecteurs lecteurs;
    m.choisir({(dossier / "Bilan.DOCX").string()});
    r = m.appeler("ohl_nouveau", modele->contenu, nom("Document.docx"));
    EXPECT_EQ(r.valeur, true) << r.erreur;
    EXPECT_EQ(lecteurs.liste(), std::vector<std::string>{(dossier / "Bilan.DOCX").string()});

    // An empty text under a name ending in .txt, over an existing file: replaced whole,
    // nothing left beside it.
    test::ecrire_fichier(dossier / "Note.txt", "ancien");
    m.choisir({(dossier / "Note.txt").string()});
    r = m.appeler("ohl_nouveau", std::vector<std::uint8_t>{}, nom("Texte%20%C3%A9t%C3%A9.txt"));
    EXPECT_EQ(r.valeur, true) << r.erreur;
    EXPECT_EQ(m.essai.moteur().dialogues().back().nom_propose, "Texte été.txt");
    EXPECT_EQ(fs::file_size(dossier / "Note.txt"), 0u);
    for (const auto& e : fs::directory_iterator(dossier))
        EXPECT_FALSE(e.path().filename().string().ends_with(".zizuze")) << e.path();
}

TEST(CommandesHorsLigne, NomsAutorises)
{
    struct Cas {
        const char* nom;
        const char* fichier; // nullptr: refused
    };
    const Cas cas[] = {
        {"Document.docx", "Document.docx"}, {"  a/b:c*?.DOCX ", "abc.docx"}, {".docx", nullptr},
        {"...Rapport.txt..", "Rapport.txt"}, {".txt.txt", "txt.txt"},  {"sans", nullptr},
        {".\u00a0.Note .\u3000.txt", "Note.txt"}, {"Plan\u00a0.\u2003.docx.", "Plan.docx"},
    };
    for (const auto& c : cas) {
        auto r = fichiers_nom_autorise(c.nom);
        if (!c.fichier) {
            EXPECT_FALSE(r) << c.nom;
            continue;
        }
        ASSERT_TRUE(r) << c.nom << " " << r.error();
        EXPECT_EQ(r->first, c.fichier);
    }
    EXPECT_EQ(fichiers_nom_autorise("").error(), "format non autorisé : ");
}

TEST(CommandesHorsLigne, ReessayerEtRevenir)
{
    MondeCommandes m;
    auto etat = m.essai.appli().etat<HorsLigne>();
    hors_ligne_poser_etat(m.essai.appli(), m.site.origine() + "/messages");
    hors_ligne_montrer_ecran_local(m.essai.appli());
    ASSERT_EQ(m.essai.moteur().fenetre("main")->etat.url, adresse_ecran_local());

    // Still away: false, the local screen stays; opening ZIZUZE shows the window anyway.
    EXPECT_EQ(m.appeler("ohl_reessayer").valeur, false);
    EXPECT_TRUE(etat->ecran_local.load());
    (void)m.essai.moteur().appliquer("main", cadre::op::Cacher{});
    auto r = m.appeler("ohl_ouvrir_zizuze", json::object(), {}, "office-1");
    EXPECT_TRUE(r.valeur.is_null()) << r.erreur;
    EXPECT_TRUE(m.essai.moteur().fenetre("main")->etat.visible);
    EXPECT_EQ(m.essai.moteur().fenetre("main")->etat.url, adresse_ecran_local());

    // Back: true, and the main window returns to the page that failed.
    ASSERT_TRUE(m.site.ecouter());
    EXPECT_EQ(m.appeler("ohl_reessayer").valeur, true);
    EXPECT_FALSE(etat->ecran_local.load());
    EXPECT_EQ(m.essai.moteur().fenetre("main")->etat.url, m.site.origine() + "/messages");
    EXPECT_EQ(m.appeler("ohl_site_joignable", json::object(), {}, "office-1").valeur, true);
}
