// Files pages hand over to be stored: the name rules, and the three save commands through
// the dispatcher with a dialog stand-in (the safe write underneath: permissions kept, links
// followed, nothing left beside the file).
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"
#include "appli/sortes_documents.hpp"
#include "fichiers/copie_de_secours.hpp"
#include "fichiers/enregistrement.hpp"
#include "fichiers/etat.hpp"
#include "fichiers/jetons.hpp"
#include "fichiers/noms.hpp"
#include "pdf/etat.hpp"

using namespace zizuze;
namespace fs = std::filesystem;
using json = nlohmann::json;
using Octets = std::vector<std::uint8_t>;

namespace {

// The document kinds as the program registers them at start: which windows save as documents.
[[maybe_unused]] const bool sortes_branchees = appli::brancher_sortes_documents().has_value();

const std::string PDF_A = "pdf-0123456789abcdef01234567";
const std::string PDF_B = "pdf-76543210fedcba9876543210";
const std::string OFFICE = "office-0123456789abcdef01234567";

Octets en_octets(std::string_view s)
{
    return Octets(s.begin(), s.end());
}

struct Essai {
    test::AppliEssai essai{[] {
        test::ReglagesEssai r;
        r.constructeur = [](cadre::Constructeur& c) { c.gerer<fichiers::Jetons>().gerer<pdf::FichiersPdf>(); };
        return r;
    }()};
    std::vector<std::string> choix; // the save dialog's answer; empty: cancelled
    fs::path d = essai.env().home() / "docs";

    Essai()
    {
        fs::create_directories(d);
        essai.moteur().repondre_dialogues([this](const cadre::DemandeDialogue& dd) {
            if (dd.sorte == cadre::DemandeDialogue::Sorte::confirmation)
                return cadre::ReponseDialogue{false, {}};
            return choix.empty() ? cadre::ReponseDialogue{} : cadre::ReponseDialogue{true, choix};
        });
        essai.fenetre("main");
        essai.fenetre(PDF_A);
        essai.fenetre(PDF_B);
        essai.fenetre(OFFICE);
    }

    cadre::ReponseIpc appeler(const std::string& fenetre, const std::string& commande, Octets corps,
                              coquille::EntetesIpc entetes = {})
    {
        cadre::RequeteIpc r;
        r.commande = commande;
        r.fenetre = fenetre;
        r.webview = fenetre;
        r.origine = test::AppliEssai::site(fenetre == "main" ? "/" : fenetre.starts_with("pdf-") ? "/pdf" : "/office");
        r.corps = std::move(corps);
        r.entetes = std::move(entetes);
        return essai.moteur().invoquer(std::move(r)).get();
    }

    std::vector<fs::path> restes(const fs::path& dossier)
    {
        std::vector<fs::path> r;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dossier, ec))
            r.push_back(e.path().filename());
        std::sort(r.begin(), r.end());
        return r;
    }
};

std::string erreur(const cadre::ReponseIpc& r)
{
    return r.sorte == cadre::ReponseIpc::Sorte::erreur ? r.erreur : "(pas une erreur)";
}

unsigned droits(const fs::path& p)
{
    return static_cast<unsigned>(fs::status(p).permissions());
}

bool en_quarantaine(const fs::path& p)
{
    return ::getxattr(p.c_str(), "user.xdg.origin.url", nullptr, 0) >= 0 ||
           ::getxattr(p.c_str(), "user.com.apple.quarantine", nullptr, 0) >= 0;
}

} // namespace

TEST(NomsEnregistres, FiltresEtExtensions)
{
    struct {
        std::string propose;
        std::string nom;
    } autorises[] = {
        {"..rapport final.DOCX..", "rapport final.docx"},
        {". .pdf", "ZIZUZE.pdf"},
        {"a/b:c.png", "abc.png"},
        // A long name keeps its extension: the stem is shortened to fit 150 characters.
        {std::string(200, 'x') + ".pdf", std::string(146, 'x') + ".pdf"},
        {std::string(200, 'e') + "é.jpeg", std::string(145, 'e') + ".jpeg"},
    };
    for (const auto& a : autorises) {
        auto n = fichiers::fichiers_nom_autorise(a.propose);
        ASSERT_TRUE(n) << a.propose << " : " << n.error();
        EXPECT_EQ(n->first, a.nom);
    }
    EXPECT_EQ(fichiers::fichiers_nom_autorise("").error(), "format non autorisé : ");
    EXPECT_EQ(fichiers::fichiers_nom_autorise("outil.exe").error(), "format non autorisé : exe");

    EXPECT_EQ(fichiers::nom_pdf_propose("Rapport.PDF"), "Rapport.PDF");
    EXPECT_EQ(fichiers::nom_pdf_propose("Rapport"), "Rapport.pdf");
    EXPECT_EQ(fichiers::nom_pdf_propose(std::nullopt), "document.pdf");
    EXPECT_EQ(fichiers::nom_pdf_propose(""), "document.pdf");
    EXPECT_EQ(fichiers::nom_pdf_propose(" ..note. "), "note..pdf");

    // Characters, or bytes, never split a character; an over-long extension is not kept.
    EXPECT_EQ(fichiers::raccourcir_nom("ééééé.txt", 6), "éé.txt");
    EXPECT_EQ(fichiers::raccourcir_nom_octets("ééééé.txt", 9), "éé.txt");
    EXPECT_EQ(fichiers::raccourcir_nom("a." + std::string(30, 'z'), 10), "a." + std::string(8, 'z'));
    EXPECT_EQ(fichiers::raccourcir_nom("court.md", 150), "court.md");
}

TEST(EnregistrerFichierSous, DialogueQuarantaineEtRefus)
{
    Essai e;
    EXPECT_EQ(erreur(e.appeler("main", "enregistrer_fichier_sous", {})), "taille refusée");
    EXPECT_EQ(erreur(e.appeler("main", "enregistrer_fichier_sous", en_octets("x"))), "format non autorisé : ");
    EXPECT_EQ(erreur(e.appeler("main", "enregistrer_fichier_sous", en_octets("x"), {{"x-brenza-nom", "a.exe"}})),
              "format non autorisé : exe");

    // Cancelled: null, nothing written.
    auto r = e.appeler("main", "enregistrer_fichier_sous", en_octets("png"), {{"x-brenza-nom", "Photo%20d%27%C3%A9t%C3%A9.PNG"}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << erreur(r);
    EXPECT_TRUE(r.valeur.is_null());
    auto dialogue = e.essai.moteur().dialogues().back();
    EXPECT_EQ(dialogue.nom_propose, "Photo d'été.png");
    ASSERT_EQ(dialogue.filtres.size(), 1u);
    EXPECT_EQ(dialogue.filtres[0].nom, "PNG");

    // A typed name without the extension gets it; from the main window the file is marked
    // as coming from outside.
    e.choix = {(e.d / "photo").string()};
    r = e.appeler("main", "enregistrer_fichier_sous", en_octets("png"), {{"x-brenza-nom", "p.png"}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << erreur(r);
    EXPECT_EQ(r.valeur, "photo.png");
    EXPECT_EQ(test::lire_fichier(e.d / "photo.png"), "png");
    EXPECT_TRUE(en_quarantaine(e.d / "photo.png"));
    // From a document window the mark is taken off.
    e.choix = {(e.d / "photo.PNG").string()};
    r = e.appeler(OFFICE, "enregistrer_fichier_sous", en_octets("neuf"), {{"x-brenza-nom", "p.png"}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << erreur(r);
    EXPECT_EQ(r.valeur, "photo.PNG");
    EXPECT_FALSE(en_quarantaine(e.d / "photo.PNG"));
    // The extension added names another file the dialog never confirmed: asked, refused.
    e.choix = {(e.d / "photo").string()};
    r = e.appeler("main", "enregistrer_fichier_sous", en_octets("autre"), {{"x-brenza-nom", "p.png"}});
    EXPECT_TRUE(r.valeur.is_null());
    EXPECT_EQ(test::lire_fichier(e.d / "photo.png"), "png");
    EXPECT_TRUE(e.restes(*fichiers::dossier_de_secours()).empty());
}

TEST(EcrirePdfOuvert, PermissionsLiensEtJetons)
{
    Essai e;
    auto& a = e.essai.appli();
    const std::string pdf = "%PDF-1.4 nouveau";
    test::ecrire_fichier(e.d / "prive.pdf", "%PDF-1.4 ancien");
    ::chmod((e.d / "prive.pdf").c_str(), 0600);
    const auto jeton = fichiers::fichiers_donner_jeton(a, e.d / "prive.pdf", PDF_A);

    EXPECT_EQ(erreur(e.appeler(PDF_A, "ecrire_pdf_ouvert", en_octets(pdf))), "jeton manquant");
    EXPECT_EQ(erreur(e.appeler(PDF_B, "ecrire_pdf_ouvert", en_octets(pdf), {{"x-zizuze-jeton", jeton}})), "jeton inconnu");
    EXPECT_EQ(erreur(e.appeler(PDF_A, "ecrire_pdf_ouvert", en_octets("texte"), {{"x-zizuze-jeton", jeton}})),
              "le contenu n'est pas un PDF");
    EXPECT_EQ(erreur(e.appeler(PDF_A, "ecrire_pdf_ouvert", {}, {{"x-zizuze-jeton", jeton}})), "taille refusée");

    // A 0600 document stays 0600, and nothing is left beside it or in the backup folder.
    auto r = e.appeler(PDF_A, "ecrire_pdf_ouvert", en_octets(pdf), {{"x-zizuze-jeton", jeton}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << erreur(r);
    EXPECT_EQ(test::lire_fichier(e.d / "prive.pdf"), pdf);
    EXPECT_EQ(droits(e.d / "prive.pdf"), 0600u);
    EXPECT_EQ(e.restes(e.d), std::vector<fs::path>{"prive.pdf"});
    EXPECT_TRUE(e.restes(*fichiers::dossier_de_secours()).empty());

    // A document reached through a link is updated through it; the link stays.
    fs::create_directories(e.d / "vrai");
    test::ecrire_fichier(e.d / "vrai" / "cible.pdf", "%PDF-1.4 cible");
    ::chmod((e.d / "vrai" / "cible.pdf").c_str(), 0640);
    fs::create_symlink("vrai/cible.pdf", e.d / "lien.pdf");
    const auto par_lien = fichiers::fichiers_donner_jeton(a, e.d / "lien.pdf", PDF_A);
    r = e.appeler(PDF_A, "ecrire_pdf_ouvert", en_octets(pdf), {{"x-zizuze-jeton", par_lien}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << erreur(r);
    EXPECT_TRUE(fs::is_symlink(e.d / "lien.pdf"));
    EXPECT_EQ(test::lire_fichier(e.d / "vrai" / "cible.pdf"), pdf);
    EXPECT_EQ(droits(e.d / "vrai" / "cible.pdf"), 0640u);
}

TEST(EnregistrerPdfSous, NomJetonEtDossier)
{
    Essai e;
    auto& a = e.essai.appli();
    test::ecrire_fichier(e.d / "source.pdf", "%PDF-1.4 source");
    const auto jeton = fichiers::fichiers_donner_jeton(a, e.d / "source.pdf", PDF_A);

    e.choix = {(e.d / "copie").string()};
    auto r = e.appeler(PDF_A, "enregistrer_pdf_sous", en_octets("%PDF-1.7 copie"),
                       {{"x-brenza-nom", "Rapport.PDF"}, {"x-zizuze-jeton", jeton}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << erreur(r);
    auto dialogue = e.essai.moteur().dialogues().back();
    EXPECT_EQ(dialogue.nom_propose, "Rapport.PDF");
    EXPECT_EQ(fs::path(dialogue.dossier_depart), e.d);
    EXPECT_EQ(r.valeur["nom"], "copie.pdf");
    EXPECT_EQ(test::lire_fichier(e.d / "copie.pdf"), "%PDF-1.7 copie");
    EXPECT_EQ(fichiers::fichiers_chemin_du_jeton(a, r.valeur["jeton"].get<std::string>(), PDF_A), e.d / "copie.pdf");
    EXPECT_EQ(erreur(e.appeler(PDF_A, "enregistrer_pdf_sous", en_octets("pas un pdf"))), "le contenu n'est pas un PDF");
}
