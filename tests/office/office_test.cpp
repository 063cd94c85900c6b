// Office windows on the headless backend, through the command dispatcher with real labels and
// a stand-in for the save panel: documents recognised by extension and content, the size
// limit at its edge, one window per file with the folder marks, the offline editor when the
// site is away, and the four file commands of the editors.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"
#include "appli/sortes_documents.hpp"
#include "hors_ligne/etat.hpp"
#include "hors_ligne/ouverture.hpp"
#include "fichiers/noms.hpp"
#include "office/commandes_office.hpp"
#include "office/etat.hpp"
#include "office/fenetres_office.hpp"
#include "office/fichiers_office.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
namespace fs = std::filesystem;
using json = nlohmann::json;
using Octets = std::vector<std::uint8_t>;
using Sorte = cadre::ReponseIpc::Sorte;

namespace {

const std::string DOCX = std::string("PK\x03\x04", 4) + "....[Content_Types].xml....";

Octets octets(std::string_view s)
{
    return Octets(s.begin(), s.end());
}

void ecrire(const fs::path& p, std::string_view contenu)
{
    fs::create_directories(p.parent_path());
    test::ecrire_fichier(p, contenu);
}

test::ReglagesEssai reglages()
{
    appli::brancher_sortes_documents(); // the document kinds, as the program describes them at start
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) { c.gerer<office::FichiersPc>().gerer<hors_ligne::HorsLigne>(); };
    return r;
}

struct Essai {
    test::AppliEssai e{reglages()};
    fs::path dossier = e.env().home() / "Documents";
    std::mutex m;
    std::vector<cadre::DemandeDialogue> panneaux;
    std::optional<std::string> reponse; // the save panel's answer; none: cancelled
    bool remplacer = false;             // the answer to "replace?"

    Essai()
    {
        // Nothing listens there: the site is away and local files open in the offline editor.
        e.env().definir("BRENZA_URL", "http://127.0.0.1:1");
        e.fenetre("main");
        e.moteur().repondre_dialogues([this](const cadre::DemandeDialogue& d) {
            std::lock_guard g(m);
            panneaux.push_back(d);
            cadre::ReponseDialogue r;
            if (d.sorte == cadre::DemandeDialogue::Sorte::confirmation) {
                r.accepte = remplacer;
                return r;
            }
            r.accepte = reponse.has_value();
            if (reponse)
                r.chemins.push_back(*reponse);
            return r;
        });
    }

    cadre::ReponseIpc appeler(const std::string& label, const std::string& commande, coquille::CorpsIpc corps,
                              coquille::EntetesIpc entetes = {})
    {
        cadre::RequeteIpc r;
        r.commande = commande;
        r.fenetre = label;
        r.webview = label;
        r.origine = label == "main" ? test::AppliEssai::site("/") : test::AppliEssai::propre();
        r.corps = std::move(corps);
        r.entetes = std::move(entetes);
        return e.moteur().invoquer(std::move(r)).get();
    }
    std::string erreur(const std::string& label, const std::string& commande, coquille::CorpsIpc corps = json::object(),
                       coquille::EntetesIpc entetes = {})
    {
        auto r = appeler(label, commande, std::move(corps), std::move(entetes));
        return r.sorte == Sorte::erreur ? r.erreur : "(pas d'erreur)";
    }
    std::string ouvrir(const fs::path& p)
    {
        auto l = office::office_ouvrir_pour_fichier(e.appli(), p, "");
        EXPECT_TRUE(l) << (l ? "" : l.error());
        return l.value_or("");
    }
    std::string url(const std::string& label)
    {
        auto f = e.moteur().fenetre(label);
        return f ? f->description.url_complete : "";
    }
};

} // namespace

TEST(OfficeFichiers, ExtensionsContenusEtTailles)
{
    test::DossierTemporaire d;
    struct Cas {
        std::string nom;
        std::string contenu;
        std::string attendu;
    } cas[] = {
        {"a.csv", "", ""},
        {"a.txt", "", ""},
        {"a.docx", "", "taille refusée : 0 octets"},
        {"a.DOCX", DOCX, ""},
        {"a.doc", DOCX, "format non pris en charge"},
        {".docx", DOCX, "format non pris en charge"},
        {"texte.docx", "bonjour", "le contenu ne correspond pas à l'extension"},
        {"zip.txt", std::string("PK\x03\x04xx", 6), "le contenu ne correspond pas à l'extension"},
        {"exe.txt", "MZ\x90", "le contenu ne correspond pas à l'extension"},
        {"nul.txt", std::string("a\0b", 3), "le contenu ne correspond pas à l'extension"},
        {"impair.txt", "\xFF\xFE" "a", "le contenu ne correspond pas à l'extension"},
        {"pair.txt", std::string("\xFF\xFE" "a\0", 4), ""},
        {"zip.docx", std::string("PK\x03\x04", 4) + std::string(30, 'z'), "le contenu ne correspond pas à l'extension"},
        {"court.docx", std::string("PK\x03\x04", 4) + "[Content_Types].x", "le contenu ne correspond pas à l'extension"},
    };
    for (const auto& c : cas) {
        ecrire(d / c.nom, c.contenu);
        auto r = office::office_lire_contenu(d / c.nom);
        EXPECT_EQ(r ? std::string() : r.error(), c.attendu) << c.nom;
    }
    for (std::uint64_t taille : {104857600ull, 104857601ull}) {
        fs::path p = d / ("grand-" + std::to_string(taille) + ".docx");
        ecrire(p, DOCX);
        fs::resize_file(p, taille);
        auto r = office::office_lire_contenu(p);
        if (taille == 104857600ull)
            EXPECT_TRUE(r && r->size() == taille) << (r ? "" : r.error());
        else
            EXPECT_EQ(r.error(), "taille refusée : 104857601 octets");
    }
    EXPECT_EQ(office::office_nom_par_defaut("  ..Rapport: final?.DOCX ", "docx"), "Rapport final.docx");
    EXPECT_EQ(office::office_nom_par_defaut("...", "docx"), "document.docx");
    EXPECT_EQ(office::office_nom_par_defaut(" . . ", "xlsx"), "document.xlsx");
    EXPECT_EQ(office::office_nom_par_defaut("budget.xlsx", "docx"), "budget.xlsx.docx");
    EXPECT_EQ(fichiers::fichiers_comparer_noms("/d/Budget", "xlsx"), fs::path("/d/Budget.xlsx"));
    EXPECT_EQ(fichiers::fichiers_comparer_noms("/d/Budget.XLSX", "xlsx"), fs::path("/d/Budget.XLSX"));
    EXPECT_EQ(fichiers::fichiers_comparer_noms("/d/notes.doc", "txt"), fs::path("/d/notes.doc.txt"));
    EXPECT_EQ(fichiers::fichiers_comparer_noms("/d/.xlsx", "xlsx"), fs::path("/d/.xlsx.xlsx"));
    struct {
        const char* propose;
        const char* attendu;
    } noms[] = {
        {"Rapport.DOCX", "Rapport.docx"}, {" ..a/b:c?.pdf.. ", "abc.pdf"}, {".zip", "format non autorisé : "},
        {"Notes.exe", "format non autorisé : exe"}, {"sans", "format non autorisé : "},
    };
    for (const auto& n : noms) {
        auto r = fichiers::fichiers_nom_autorise(n.propose);
        EXPECT_EQ(r ? r->first : r.error(), n.attendu) << n.propose;
    }
}

TEST(OfficeFenetres, HorsLigneMarquesEtUneSeuleFenetre)
{
    Essai t;
    ecrire(t.dossier / "a.docx", DOCX);
    std::string label = t.ouvrir(t.dossier / "a.docx");
    ASSERT_TRUE(label.starts_with("office-") && label.size() == 31) << label;
    EXPECT_TRUE(t.url(label).ends_with("hors-ligne/editeur.html?f=" + label.substr(7))) << t.url(label);
    EXPECT_EQ(t.ouvrir(t.dossier / "." / "a.docx"), label);
    EXPECT_EQ(t.e.appli().etat<office::FichiersPc>()->fenetres.verrouiller()->size(), 1u);

    // A read-only file, and a file of a guarded (temporary) folder.
    ecrire(t.dossier / "lecture.xlsx", DOCX);
    fs::permissions(t.dossier / "lecture.xlsx", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string ls = t.ouvrir(t.dossier / "lecture.xlsx");
    EXPECT_TRUE(t.url(ls).ends_with("?f=" + ls.substr(7) + "&tmp=ls")) << t.url(ls);
    ecrire(t.e.env().temporaire() / "piece" / "jointe.pptx", DOCX);
    std::string pj = t.ouvrir(t.e.env().temporaire() / "piece" / "jointe.pptx");
    EXPECT_TRUE(t.url(pj).ends_with("?f=" + pj.substr(7) + "&tmp=pj")) << t.url(pj);

    // The offline home opens office documents through the same reader.
    office::installer_fenetres_office();
    ecrire(t.dossier / "maison.docx", DOCX);
    EXPECT_TRUE(hors_ligne::hors_ligne_ouvrir_document(t.e.appli(), t.dossier / "maison.docx"));

    const std::string id(24, 'b');
    EXPECT_EQ(t.appeler(label, "office_ouvrir_fenetre", json{{"id", id}, {"titre", "x"}}).sorte, Sorte::erreur);
    EXPECT_EQ(t.erreur("main", "office_ouvrir_fenetre", json{{"id", id.substr(1)}, {"titre", "x"}}),
              "identifiant refusé");
    EXPECT_EQ(t.appeler("main", "office_ouvrir_fenetre", json{{"id", id}, {"titre", "Compte"}}).sorte, Sorte::valeur);
    EXPECT_TRUE(test::attendre([&] { return t.url("office-" + id).ends_with("/office?d=" + id); },
                               std::chrono::seconds(10)))
        << "an account document always opens on the site";
    EXPECT_FALSE(office::est_fenetre_office("office"));
    EXPECT_TRUE(office::est_fenetre_office("office-"));
    EXPECT_EQ(t.appeler(label, "office_fermer", json::object()).sorte, Sorte::valeur);
    EXPECT_TRUE(test::attendre([&] { return !t.e.moteur().fenetre(label); }, std::chrono::seconds(10)));
}

TEST(OfficeCommandes, PrendreEtEnregistrer)
{
    Essai t;
    ecrire(t.dossier / "liste.csv", "a;b\n");
    ecrire(t.dossier / "plan.pptx", DOCX);
    ecrire(t.dossier / "notes.txt", "x");
    std::string csv = t.ouvrir(t.dossier / "liste.csv");
    std::string pptx = t.ouvrir(t.dossier / "plan.pptx");
    std::string txt = t.ouvrir(t.dossier / "notes.txt");

    auto r = t.appeler(csv, "office_prendre_fichier_pc", json::object());
    ASSERT_EQ(r.sorte, Sorte::octets) << r.erreur;
    EXPECT_EQ(r.octets, (Octets{9, 0, 0, 0, 'l', 'i', 's', 't', 'e', '.', 'c', 's', 'v', 'a', ';', 'b', '\n'}));

    EXPECT_EQ(t.appeler(csv, "office_enregistrer_fichier_pc", Octets{}).sorte, Sorte::valeur);
    EXPECT_EQ(fs::file_size(t.dossier / "liste.csv"), 0u);
    EXPECT_EQ(t.erreur(pptx, "office_enregistrer_fichier_pc", Octets{}), "taille refusée");
    EXPECT_EQ(t.erreur(txt, "office_enregistrer_fichier_pc", octets(std::string("PK\x03\x04", 4))),
              "le contenu ne correspond pas à l'extension du fichier");
    EXPECT_EQ(t.erreur(txt, "office_enregistrer_fichier_pc", octets(std::string("a\0", 2))),
              "le contenu ne correspond pas à l'extension du fichier");
    EXPECT_EQ(test::lire_fichier(t.dossier / "notes.txt"), "x");
    EXPECT_EQ(t.appeler(pptx, "office_enregistrer_fichier_pc", octets(DOCX + "v2")).sorte, Sorte::valeur);
    EXPECT_EQ(test::lire_fichier(t.dossier / "plan.pptx"), DOCX + "v2");
    // No backup copy stays once the write is done.
    std::size_t copies = 0;
    for (const auto& x : fs::recursive_directory_iterator(t.e.env().temporaire()))
        copies += x.path().filename().string().ends_with("plan.pptx");
    EXPECT_EQ(copies, 0u);
    EXPECT_EQ(t.appeler("main", "office_prendre_fichier_pc", json::object()).sorte, Sorte::erreur);
}

TEST(OfficeCommandes, EnregistrerSousEtNouveau)
{
    Essai t;
    ecrire(t.dossier / "A.docx", DOCX);
    std::string label = t.ouvrir(t.dossier / "A.docx");

    // Cancelled: null, nothing written.
    EXPECT_TRUE(t.appeler(label, "office_enregistrer_sous_pc", octets(DOCX + "B")).valeur.is_null());
    ASSERT_EQ(t.panneaux.size(), 1u);
    EXPECT_EQ(t.panneaux[0].nom_propose, "A.docx");
    EXPECT_EQ(t.panneaux[0].fenetre, label);
    ASSERT_EQ(t.panneaux[0].filtres.size(), 1u);
    EXPECT_EQ(t.panneaux[0].filtres[0].nom, "DOCX");

    t.reponse = (t.dossier / "B").string();
    auto sous = t.appeler(label, "office_enregistrer_sous_pc", octets(DOCX + "B"),
                          {{"x-brenza-nom", "Rapport%20final.docx"}});
    ASSERT_EQ(sous.sorte, Sorte::valeur) << sous.erreur;
    EXPECT_EQ(sous.valeur, "B.docx");
    EXPECT_EQ(t.panneaux.back().nom_propose, "Rapport final.docx");
    auto pris = t.appeler(label, "office_prendre_fichier_pc", json::object());
    EXPECT_EQ(std::string(pris.octets.begin() + 4, pris.octets.end()), "B.docx" + DOCX + "B");
    EXPECT_EQ(t.e.moteur().fenetre(label)->etat.titre, "B.docx — ZIZUZE");
    EXPECT_EQ(test::lire_fichier(t.dossier / "A.docx"), DOCX) << "the former file stays";
    EXPECT_EQ(t.erreur(label, "office_enregistrer_sous_pc", octets("texte")),
              "le contenu ne correspond pas à l'extension du fichier");

    // "C" was confirmed in the panel, not the existing "C.docx" the extension makes: asked again.
    ecrire(t.dossier / "C.docx", DOCX + "ancien");
    t.reponse = (t.dossier / "C").string();
    EXPECT_TRUE(t.appeler(label, "office_enregistrer_sous_pc", octets(DOCX + "C")).valeur.is_null());
    EXPECT_EQ(t.panneaux.back().sorte, cadre::DemandeDialogue::Sorte::confirmation);
    EXPECT_EQ(test::lire_fichier(t.dossier / "C.docx"), DOCX + "ancien");
    t.remplacer = true;
    EXPECT_EQ(t.appeler(label, "office_enregistrer_sous_pc", octets(DOCX + "C")).valeur, "C.docx");
    EXPECT_EQ(test::lire_fichier(t.dossier / "C.docx"), DOCX + "C");
    // A path chosen with its extension was confirmed by the panel itself.
    std::size_t panneaux = t.panneaux.size();
    t.reponse = (t.dossier / "C.docx").string();
    EXPECT_EQ(t.appeler(label, "office_enregistrer_sous_pc", octets(DOCX + "D")).valeur, "C.docx");
    EXPECT_EQ(t.panneaux.size(), panneaux + 1);

    // New documents from the main window.
    std::size_t avant = t.panneaux.size();
    EXPECT_EQ(t.appeler(label, "office_nouveau_fichier_pc", octets(DOCX), {{"x-brenza-nom", "x.docx"}}).sorte,
              Sorte::erreur);
    EXPECT_EQ(t.erreur("main", "office_nouveau_fichier_pc", Octets{}, {{"x-brenza-nom", "x.docx"}}),
              "le contenu n'est pas un document Office");
    EXPECT_EQ(t.erreur("main", "office_nouveau_fichier_pc", octets("a;b"), {{"x-brenza-nom", "x.docx"}}),
              "le contenu n'est pas un document Office");
    EXPECT_EQ(t.erreur("main", "office_nouveau_fichier_pc", octets(DOCX), {{"x-brenza-nom", "Notes.txt"}}),
              "format non autorisé : txt");
    EXPECT_EQ(t.erreur("main", "office_nouveau_fichier_pc", octets(DOCX)), "format non autorisé : ");
    EXPECT_EQ(t.panneaux.size(), avant) << "no panel for a refused request";

    t.reponse.reset();
    auto annule = t.appeler("main", "office_nouveau_fichier_pc", octets(DOCX), {{"x-brenza-nom", "Rapport.DOCX"}});
    EXPECT_EQ(annule.valeur, false);
    EXPECT_EQ(t.panneaux.back().nom_propose, "Rapport.docx");
    EXPECT_EQ(t.panneaux.back().filtres[0].nom, "DOCX");

    t.reponse = (t.dossier / "Budget").string();
    auto nouveau = t.appeler("main", "office_nouveau_fichier_pc", octets(DOCX + "xl"), {{"x-brenza-nom", "b.xlsx"}});
    ASSERT_EQ(nouveau.sorte, Sorte::valeur) << nouveau.erreur;
    EXPECT_EQ(nouveau.valeur, true);
    EXPECT_EQ(test::lire_fichier(t.dossier / "Budget.xlsx"), DOCX + "xl");
    bool ouverte = false;
    for (const auto& [id, chemin] : *t.e.appli().etat<office::FichiersPc>()->fenetres.verrouiller())
        ouverte = ouverte || chemin == t.dossier / "Budget.xlsx";
    EXPECT_TRUE(ouverte) << "the new document opens in an office window";
    t.reponse = (t.dossier / "liste").string();
    EXPECT_EQ(t.appeler("main", "office_nouveau_fichier_pc", octets("a;b\n"), {{"x-brenza-nom", "l.csv"}}).valeur,
              true);
    EXPECT_EQ(test::lire_fichier(t.dossier / "liste.csv"), "a;b\n");
}
