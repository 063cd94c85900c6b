// Text windows: the rules of names, formats and contents, the reader's limits, and the
// commands through the dispatcher with a dialog stand-in (read, overwrite with a backup,
// save as, save as with a format choice, new texts, the same file opened twice).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"
#include "appli/sortes_documents.hpp"
#include "coquille/dossiers_appli.hpp"
#include "fichiers/copie_de_secours.hpp"
#include "fichiers/etat.hpp"
#include "hors_ligne/etat.hpp"
#include "documents/brouillons.hpp"
#include "texte/etat.hpp"
#include "texte/fenetres.hpp"
#include "texte/regles.hpp"

using namespace zizuze;
namespace fs = std::filesystem;
using json = nlohmann::json;
using Octets = std::vector<std::uint8_t>;

namespace {

const std::string ID = "0123456789abcdef01234567";
const std::string LABEL = "texte-" + ID;

Octets octets(std::string_view s)
{
    return Octets(s.begin(), s.end());
}

test::ReglagesEssai reglages()
{
    appli::brancher_sortes_documents(); // the document kinds, as the program describes them at start
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) {
        c.gerer<texte::FichiersTexte>()
            .gerer<texte::NouveauxTexte>()
            .gerer<texte::ChoixSous>()
            .gerer<hors_ligne::HorsLigne>()
            .gerer<fichiers::TravailEnCours>();
    };
    return r;
}

struct Essai {
    test::AppliEssai essai{reglages()};
    std::vector<std::string> choix; // the dialog's answer; empty: cancelled
    bool confirmer = false;
    fs::path d = essai.env().home() / "docs";

    Essai()
    {
        fs::create_directories(d);
        essai.moteur().repondre_dialogues([this](const cadre::DemandeDialogue& dd) {
            if (dd.sorte == cadre::DemandeDialogue::Sorte::confirmation)
                return cadre::ReponseDialogue{confirmer, {}};
            return choix.empty() ? cadre::ReponseDialogue{} : cadre::ReponseDialogue{true, choix};
        });
        essai.fenetre("main");
        essai.fenetre(LABEL);
    }

    void lier(const fs::path& p)
    {
        (*essai.appli().etat<texte::FichiersTexte>()->fenetres.verrouiller())[ID] = p;
    }

    cadre::ReponseIpc appeler(const std::string& commande, coquille::CorpsIpc corps,
                              coquille::EntetesIpc entetes = {}, const std::string& fenetre = LABEL)
    {
        cadre::RequeteIpc r;
        r.commande = commande;
        r.fenetre = fenetre;
        r.webview = fenetre;
        r.origine = test::AppliEssai::site("/texte");
        r.corps = std::move(corps);
        r.entetes = std::move(entetes);
        return essai.moteur().invoquer(std::move(r)).get();
    }

    std::vector<std::string> fenetres_texte()
    {
        std::vector<std::string> r;
        for (const auto& l : essai.moteur().labels())
            if (l.starts_with("texte-") && l != LABEL)
                r.push_back(l);
        return r;
    }

    std::vector<fs::path> secours()
    {
        std::vector<fs::path> r;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(*fichiers::dossier_de_secours(), ec))
            r.push_back(e.path());
        return r;
    }
};

} // namespace

TEST(TexteRegles, NomsLibellesEtFormats)
{
    EXPECT_EQ(texte::texte_libelle_propre(std::string(80, 'a')), std::string(60, 'a'));
    EXPECT_EQ(texte::texte_libelle_propre(" \t \t"), "Texte");
    struct {
        const char* nom;
        const char* fichier;
        const char* sorte;
    } noms[] = {
        {"Compte rendu", "Compte rendu.txt", "txt"}, {"notes.MD", "notes.MD", "md"},
        {"lettre.docx", "lettre.docx.txt", "txt"},   {"....", "texte.txt", "txt"},
        {"a/b:c", "abc.txt", "txt"},                 {".profil.log.", "profil.log", "log"},
    };
    for (const auto& n : noms)
        EXPECT_EQ(texte::texte_nom_propose(n.nom), std::make_pair(std::string(n.fichier), std::string(n.sorte))) << n.nom;
    EXPECT_EQ(texte::texte_nom_nouveau("Notes.md.md", "md"), "Notes");
    EXPECT_EQ(texte::texte_nom_nouveau("Notes.MD", "md"), "Notes.MD");
    EXPECT_EQ(texte::texte_nom_nouveau("a/b:c", "txt"), "abc");
    EXPECT_EQ(texte::texte_nom_nouveau("  ", "txt"), "Sans titre");
    EXPECT_EQ(texte::texte_nom_nouveau(std::string(90, 'x'), "txt"), std::string(80, 'x'));
    EXPECT_EQ(texte::texte_sorte_nouvelle("Markdown"), "md");
    EXPECT_EQ(texte::texte_sorte_nouvelle("docx"), "txt");

    EXPECT_FALSE(texte::format_sous_de_id("TXT"));
    EXPECT_FALSE(texte::format_sous_de_id("markdown"));
    using F = texte::FormatSous;
    Octets pdf(1024, ' ');
    std::copy_n("%PDF-", 5, pdf.begin() + 1019);
    EXPECT_TRUE(texte::contenu_conforme_au_format(F::pdf, pdf));
    pdf.assign(1030, ' ');
    std::copy_n("%PDF-", 5, pdf.begin() + 1020);
    EXPECT_FALSE(texte::contenu_conforme_au_format(F::pdf, pdf));
    EXPECT_FALSE(texte::contenu_conforme_au_format(F::html, {}));
    EXPECT_TRUE(texte::contenu_conforme_au_format(F::txt, {}));
    EXPECT_FALSE(texte::contenu_conforme_au_format(F::md, octets(std::string("a\0b", 3))));

    Octets grand(texte::TAILLE_MAX_TEXTE, 'a');
    EXPECT_TRUE(texte::texte_verifier_contenu(grand));
    grand.push_back('a');
    EXPECT_EQ(texte::texte_verifier_contenu(grand).error(), "taille refusée");

    EXPECT_EQ(texte::texte_fichiers_des_arguments({"prog", "-x", "b.md", "/d/A.TXT", "c.png"}, "/w"),
              (std::vector<std::string>{"/w/b.md", "/d/A.TXT"}));
}

TEST(TexteLecture, Limites)
{
    test::DossierTemporaire d;
    auto grand = [&](const char* nom, std::uint64_t taille) { test::ecrire_fichier(d / nom, std::string(taille, 'a')); };
    grand("max.md", texte::TAILLE_MAX_TEXTE);
    grand("trop.md", texte::TAILLE_MAX_TEXTE + 1);
    test::ecrire_fichier(d / "vide.log", "");
    test::ecrire_fichier(d / "nul.json", std::string("{\0}", 3));
    fs::create_directory(d / "dossier.txt");
    EXPECT_TRUE(texte::texte_lire_verifie(d / "max.md"));
    EXPECT_EQ(texte::texte_lire_verifie(d / "trop.md").error(), "taille refusée : 52428801 octets");
    EXPECT_TRUE(texte::texte_lire_verifie(d / "vide.log"));
    EXPECT_EQ(texte::texte_lire_verifie(d / "nul.json").error(), "le contenu n'est pas du texte");
    EXPECT_TRUE(texte::texte_lire_verifie(d / "dossier.txt").error().starts_with("taille refusée : "));
    EXPECT_EQ(texte::texte_lire_verifie(d / "absent.csv").error(), "format non pris en charge");
    EXPECT_EQ(texte::texte_lire_verifie(d / "absent.text").error(), "format non pris en charge");
}

TEST(TexteCommandes, LireEtEcraserAvecCopieDeSecours)
{
    Essai e;
    test::ecrire_fichier(e.d / "a.txt", "abc");
    e.lier(e.d / "a.txt");
    auto r = e.appeler("texte_prendre_fichier_pc", json::object());
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::octets) << r.erreur;
    EXPECT_EQ(r.octets, (Octets{5, 0, 0, 0, 'a', '.', 't', 'x', 't', 'a', 'b', 'c'}));

    // Overwrite: the backup copy lives only during the swap.
    r = e.appeler("texte_enregistrer_fichier_pc", octets("nouveau"));
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    EXPECT_EQ(test::lire_fichier(e.d / "a.txt"), "nouveau");
    EXPECT_TRUE(e.secours().empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(e.d), fs::directory_iterator()), 1);

    // Windows-1252 bytes are text: handed as they are, written back as they are.
    test::ecrire_fichier(e.d / "a.txt", "caf\xE9");
    r = e.appeler("texte_prendre_fichier_pc", json::object());
    EXPECT_EQ(r.octets, (Octets{5, 0, 0, 0, 'a', '.', 't', 'x', 't', 'c', 'a', 'f', 0xE9}));
    r = e.appeler("texte_enregistrer_fichier_pc", octets("th\xE9 \x80"));
    EXPECT_EQ(test::lire_fichier(e.d / "a.txt"), "th\xE9 \x80");
    ASSERT_EQ(e.appeler("texte_enregistrer_fichier_pc", octets("nouveau")).sorte, cadre::ReponseIpc::Sorte::valeur);

    // Refused contents, and a failed backup copy: the original is never lost.
    r = e.appeler("texte_enregistrer_fichier_pc", octets(std::string("a\0", 2)));
    EXPECT_EQ(r.erreur, "le contenu n'est pas du texte");
    auto secours = *fichiers::dossier_de_secours();
    fs::remove_all(secours);
    test::ecrire_fichier(secours, "un fichier à la place du dossier");
    r = e.appeler("texte_enregistrer_fichier_pc", octets("perdu ?"));
    EXPECT_TRUE(r.erreur.starts_with("copie de secours impossible : ")) << r.erreur;
    EXPECT_EQ(test::lire_fichier(e.d / "a.txt"), "nouveau");
    EXPECT_EQ(std::distance(fs::directory_iterator(e.d), fs::directory_iterator()), 1);
    fs::remove(secours);

    // Other windows and unbound text windows are refused.
    EXPECT_EQ(texte::texte_fichier_de_fenetre(e.essai.appli(), "pdf-" + ID).error(),
              "réservé aux fenêtres du lecteur de texte");
    e.essai.fenetre("texte-ffffffffffffffffffffffff");
    EXPECT_EQ(e.appeler("texte_enregistrer_sous", octets("x"), {}, "texte-ffffffffffffffffffffffff").erreur,
              "aucun texte du PC pour cette fenêtre");
    EXPECT_EQ(e.appeler("texte_capacites", json::object()).texte_json,
              R"({"formats":true,"nouveau":true,"ouvrir":true,"variante":false})");
    EXPECT_EQ(e.appeler("texte_fermer", json::object()).sorte, cadre::ReponseIpc::Sorte::valeur);
}

TEST(TexteCommandes, EnregistrerSous)
{
    Essai e;
    test::ecrire_fichier(e.d / "a.md", "a");
    e.lier(e.d / "a.md");
    // The proposed name and the filters, then a path without extension that becomes notes.txt.
    e.choix = {(e.d / "notes").string()};
    auto r = e.appeler("texte_enregistrer_sous", octets("premier"), {{"x-brenza-nom", "Compte%20rendu.md"}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    EXPECT_EQ(r.valeur, "notes.txt");
    auto d = e.essai.moteur().dialogues().back();
    EXPECT_EQ(d.nom_propose, "Compte rendu.md");
    ASSERT_EQ(d.filtres.size(), 2u);
    EXPECT_EQ(d.filtres[0].nom, "MD");
    EXPECT_EQ(d.dossier_depart, e.d.string());
    EXPECT_EQ(test::lire_fichier(e.d / "notes.txt"), "premier");
    EXPECT_EQ(e.essai.moteur().fenetre(LABEL)->etat.titre, "notes.txt — ZIZUZE");
    EXPECT_EQ(e.essai.appli().etat<texte::FichiersTexte>()->fenetres.verrouiller()->find(ID)->second,
              e.d / "notes.txt");
    EXPECT_EQ(test::lire_fichier(e.d / "a.md"), "a");

    // notes.txt now exists and the user confirmed "notes": asked again, and a refusal keeps it.
    const auto avant = e.essai.moteur().dialogues().size();
    r = e.appeler("texte_enregistrer_sous", octets("second"));
    EXPECT_TRUE(r.valeur.is_null()) << r.erreur;
    ASSERT_EQ(e.essai.moteur().dialogues().size(), avant + 2);
    EXPECT_EQ(e.essai.moteur().dialogues().back().sorte, cadre::DemandeDialogue::Sorte::confirmation);
    EXPECT_EQ(e.essai.moteur().dialogues()[avant].nom_propose, "texte.txt");
    EXPECT_EQ(test::lire_fichier(e.d / "notes.txt"), "premier");
    e.confirmer = true;
    r = e.appeler("texte_enregistrer_sous", octets("second"));
    EXPECT_EQ(r.valeur, "notes.txt") << r.erreur;
    EXPECT_EQ(test::lire_fichier(e.d / "notes.txt"), "second");

    e.choix.clear();
    EXPECT_TRUE(e.appeler("texte_enregistrer_sous", octets("x")).valeur.is_null());
}

TEST(TexteCommandes, EnregistrerSousAvecFormat)
{
    Essai e;
    // A new text window, with its save dialog starting in the folder of the window it came from.
    test::ecrire_fichier(e.d / "a.md", "a");
    e.lier(e.d / "a.md");
    auto r = e.appeler("texte_nouveau", json{{"ext", "Markdown"}, {"nom", "Plan.md"}});
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    auto nouvelles = e.fenetres_texte();
    ASSERT_EQ(nouvelles.size(), 1u);
    const std::string label = nouvelles.front();
    const std::string id = label.substr(6);
    EXPECT_EQ(id.size(), 24u);
    auto f = e.essai.moteur().fenetre(label);
    EXPECT_TRUE(f->description.url_complete.ends_with("/texte?f=" + id + "&nouveau=md")) << f->description.url_complete;
    EXPECT_EQ(f->etat.titre, "Plan.md — ZIZUZE");

    // Only md offered; the user picks rapport.html while rapport.md exists.
    test::ecrire_fichier(e.d / "rapport.md", "ancien");
    e.choix = {(e.d / "rapport.html").string()};
    const json formats = json::array({{{"id", "md"}, {"libelle", "Markdown"}}, {"txt-brut", "Brut"}});
    r = e.appeler("texte_sous_choisir", json{{"nom", "Compte rendu.md"}, {"formats", formats}}, {}, label);
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    EXPECT_EQ(r.valeur, json::parse(R"({"existe":true,"format":"md","nom":"rapport.md"})"));
    auto d = e.essai.moteur().dialogues().back();
    EXPECT_EQ(d.nom_propose, "Compte rendu.md");
    ASSERT_EQ(d.filtres.size(), 1u);
    EXPECT_EQ(d.filtres[0].nom, "Markdown (*.md)");
    EXPECT_EQ(d.dossier_depart, e.d.string());
    r = e.appeler("texte_sous_ecrire", octets("# Plan"), {{"x-zizuze-format", "md"}}, label);
    EXPECT_EQ(r.erreur, "remplacement non confirmé");
    EXPECT_EQ(test::lire_fichier(e.d / "rapport.md"), "ancien");
    r = e.appeler("texte_sous_ecrire", octets("# Plan"), {{"x-zizuze-format", "md"}, {"x-zizuze-remplacer", "1"}}, label);
    EXPECT_EQ(r.erreur, "aucun « Enregistrer sous » en cours");

    // Confirmed this time: written, followed, no longer new.
    r = e.appeler("texte_sous_choisir", json{{"nom", "x"}, {"formats", formats}}, {}, label);
    r = e.appeler("texte_sous_ecrire", octets("# Plan"), {{"x-zizuze-format", "md"}, {"x-zizuze-remplacer", "1"}}, label);
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    EXPECT_EQ(r.valeur, json::parse(R"({"nom":"rapport.md","suivi":true})"));
    EXPECT_EQ(test::lire_fichier(e.d / "rapport.md"), "# Plan");
    EXPECT_EQ(e.essai.moteur().fenetre(label)->etat.titre, "rapport.md — ZIZUZE");
    EXPECT_FALSE(e.essai.appli().etat<texte::NouveauxTexte>()->fenetres.verrouiller()->contains(id));
    EXPECT_TRUE(e.secours().empty());

    // An export leaves the binding; a choice older than 600 s or of another format expires.
    const json deux = json::array({{{"id", "pdf"}, {"libelle", "PDF"}}, {{"id", "md"}, {"libelle", "Markdown"}}});
    e.choix = {(e.d / "export").string()};
    r = e.appeler("texte_sous_choisir", json{{"nom", "Compte rendu.md"}, {"formats", deux}}, {}, label);
    EXPECT_EQ(r.valeur, json::parse(R"({"existe":false,"format":"pdf","nom":"export.pdf"})"));
    EXPECT_EQ(e.essai.moteur().dialogues().back().nom_propose, "Compte rendu.pdf");
    r = e.appeler("texte_sous_ecrire", octets("%PDF-1.7"), {{"x-zizuze-format", "pdf"}}, label);
    EXPECT_EQ(r.valeur, json::parse(R"({"nom":"export.pdf","suivi":false})")) << r.erreur;
    r = e.appeler("texte_sous_choisir", json{{"nom", "n"}, {"formats", deux}}, {}, label);
    r = e.appeler("texte_sous_ecrire", octets("x"), {{"x-zizuze-format", "md"}}, label);
    EXPECT_EQ(r.erreur, "« Enregistrer sous » expiré : recommence");
    r = e.appeler("texte_sous_choisir", json{{"nom", "n"}, {"formats", deux}}, {}, label);
    (*e.essai.appli().etat<texte::ChoixSous>()->choix.verrouiller())[label].moment -= std::chrono::seconds(601);
    r = e.appeler("texte_sous_ecrire", octets("%PDF-"), {{"x-zizuze-format", "pdf"}}, label);
    EXPECT_EQ(r.erreur, "« Enregistrer sous » expiré : recommence");
    e.choix = {(e.d / "autre").string()};
    r = e.appeler("texte_sous_choisir", json{{"nom", "n"}, {"formats", deux}}, {}, label);
    r = e.appeler("texte_sous_ecrire", octets("pas un pdf"), {{"x-zizuze-format", "pdf"}}, label);
    EXPECT_EQ(r.erreur, "le contenu ne correspond pas au format choisi");
    EXPECT_EQ(e.appeler("texte_sous_ecrire", octets("x"), {}, label).erreur, "format manquant");
    EXPECT_EQ(e.appeler("texte_sous_choisir", json{{"nom", "n"}, {"formats", json::array({{"txt-brut", "B"}})}}, {},
                        label)
                  .erreur,
              "aucun format");
}

TEST(TexteCommandes, MemeFichierUneFenetre)
{
    Essai e;
    test::ecrire_fichier(e.d / "a.md", "a");
    fs::create_directory(e.d / "sous");
    e.choix = {(e.d / "a.md").string()};
    auto r = e.appeler("texte_ouvrir", json{{"libelle", ""}});
    EXPECT_EQ(r.valeur, true) << r.erreur;
    EXPECT_EQ(e.essai.moteur().dialogues().back().filtres.at(0).nom, "Texte");
    e.choix = {(e.d / "sous" / ".." / "a.md").string()};
    r = e.appeler("texte_ouvrir", json{{"libelle", "Textes"}});
    EXPECT_EQ(r.valeur, true) << r.erreur;
    auto fenetres = e.fenetres_texte();
    ASSERT_EQ(fenetres.size(), 1u);
    // Its page reads the file it shows.
    r = e.appeler("texte_prendre_fichier_pc", json::object(), {}, fenetres.front());
    EXPECT_EQ(r.octets, (Octets{4, 0, 0, 0, 'a', '.', 'm', 'd', 'a'}));

    e.choix = {(e.d / "image.png").string()};
    EXPECT_EQ(e.appeler("texte_ouvrir", json{{"libelle", "x"}}).erreur, "format non pris en charge");
    e.choix.clear();
    EXPECT_EQ(e.appeler("texte_ouvrir", json{{"libelle", "x"}}).valeur, false);
}

// Drafts belong to the file: one draft for a file reached through a link and through its
// target; read back with their time, refused when too large or not text, dropped when stale.
TEST(TexteBrouillons, LireEcrireEffacer)
{
    Essai e;
    test::ecrire_fichier(e.d / "notes.txt", "enregistré");
    fs::create_symlink(e.d / "notes.txt", e.d / "lien.txt");
    e.lier(e.d / "lien.txt");

    auto r = e.appeler("texte_brouillon_lire", json::object());
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::octets) << r.erreur;
    EXPECT_TRUE(r.octets.empty());
    std::string sortie;
    testing::internal::CaptureStderr();
    EXPECT_EQ(e.appeler("texte_brouillon_effacer", json::object()).sorte, cadre::ReponseIpc::Sorte::valeur);
    sortie = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sortie.find("brouillon"), std::string::npos) << sortie;

    r = e.appeler("texte_brouillon_ecrire", octets("en cours"));
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    auto chemin = texte::texte_brouillon_chemin(e.d / "notes.txt");
    ASSERT_TRUE(chemin);
    EXPECT_EQ(test::lire_fichier(*chemin), "en cours");
    EXPECT_EQ(static_cast<unsigned>(fs::status(chemin->parent_path()).permissions()), 0700u);

    // Another window on the target itself reads the same draft, after its 8-byte time.
    e.lier(e.d / "notes.txt");
    r = e.appeler("texte_brouillon_lire", json::object());
    ASSERT_EQ(r.octets.size(), 8u + 8u);
    EXPECT_EQ(std::string(r.octets.begin() + 8, r.octets.end()), "en cours");
    std::uint64_t ms = 0;
    for (int i = 7; i >= 0; --i)
        ms = (ms << 8) | r.octets[static_cast<std::size_t>(i)];
    const auto maintenant = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    EXPECT_LE(std::llabs(static_cast<long long>(ms) - static_cast<long long>(maintenant)), 60000);

    EXPECT_EQ(e.appeler("texte_brouillon_ecrire", octets(std::string("a\0b", 3))).erreur,
              "le contenu n'est pas du texte");
    EXPECT_EQ(e.appeler("texte_brouillon_ecrire", Octets(texte::TAILLE_MAX_TEXTE + 1, 'x')).erreur,
              "taille refusée");
    EXPECT_EQ(test::lire_fichier(*chemin), "en cours");
    // An existing empty draft is answered as its time stamp alone.
    ASSERT_EQ(e.appeler("texte_brouillon_ecrire", Octets()).sorte, cadre::ReponseIpc::Sorte::valeur);
    EXPECT_EQ(e.appeler("texte_brouillon_lire", json::object()).octets.size(), 8u);

    // Ages: 29 days and a future time are kept; 31 days is dropped.
    struct {
        int jours;
        bool garde;
    } ages[] = {{29, true}, {-2, true}, {31, false}};
    for (auto a : ages) {
        test::ecrire_fichier(*chemin, "vieux");
        const auto quand = fs::file_time_type::clock::now() - std::chrono::hours(24 * a.jours);
        fs::last_write_time(*chemin, quand);
        r = e.appeler("texte_brouillon_lire", json::object());
        EXPECT_EQ(r.octets.size(), a.garde ? 13u : 0u) << a.jours;
        EXPECT_EQ(fs::exists(*chemin), a.garde) << a.jours;
    }

    EXPECT_EQ(e.appeler("texte_brouillon_effacer", json::object()).sorte, cadre::ReponseIpc::Sorte::valeur);
    EXPECT_FALSE(fs::exists(*chemin));
    // A window without a PC file has no draft.
    (*e.essai.appli().etat<texte::FichiersTexte>()->fenetres.verrouiller()).clear();
    EXPECT_EQ(e.appeler("texte_brouillon_lire", json::object()).erreur, "aucun texte du PC pour cette fenêtre");
}

// A draft remembers the file it was made from: once another program changed the file, the
// read says so, the window's saves are refused until the user chose, and each answer keeps
// what it says (the draft taken; or both, the draft as a new file beside the file).
TEST(TexteBrouillons, UnFichierChangeDepuisLeBrouillonAttendLaReponse)
{
    for (const char* choix : {"prendre", "les_deux", "effacer"}) {
        SCOPED_TRACE(choix);
        Essai e;
        // The copy is named in the session's language: English in a "C" session.
        for (const char* v : {"LANG", "LC_ALL", "LC_MESSAGES"})
            e.essai.env().definir(v, "C.UTF-8");
        const fs::path f = e.d / "notes.txt";
        test::ecrire_fichier(f, "un\n");
        e.lier(f);
        ASSERT_EQ(e.appeler("texte_brouillon_ecrire", octets("un\nà moi\n")).sorte, cadre::ReponseIpc::Sorte::valeur);
        auto lire = [&] { return e.appeler("texte_brouillon_lire", json{{"origine", true}}).octets; };
        ASSERT_EQ(lire().size(), 9u + std::string("un\nà moi\n").size());
        EXPECT_EQ(lire()[8], 0) << "the file is what the draft was made from";
        // A new time alone is no change.
        fs::last_write_time(f, fs::last_write_time(f) + std::chrono::hours(1));
        EXPECT_EQ(lire()[8], 0);

        test::ecrire_fichier(f, "un\nEXTERNE\n");
        auto lu = lire();
        ASSERT_EQ(lu.size(), 9u + std::string("un\nà moi\n").size());
        EXPECT_EQ(lu[8], 1);
        EXPECT_EQ(std::string(lu.begin() + 9, lu.end()), "un\nà moi\n");
        EXPECT_EQ(e.appeler("texte_enregistrer_fichier_pc", octets("un\nà moi\n")).erreur,
                  documents::ERREUR_BROUILLON_A_TRANCHER);
        EXPECT_EQ(test::lire_fichier(f), "un\nEXTERNE\n");
        // A draft kept meanwhile stays made from the file as it was.
        ASSERT_EQ(e.appeler("texte_brouillon_ecrire", octets("un\nà moi\n")).sorte, cadre::ReponseIpc::Sorte::valeur);
        EXPECT_EQ(lire()[8], 1);

        const std::string c = choix;
        if (c == "effacer") {
            EXPECT_EQ(e.appeler("texte_brouillon_effacer", json::object()).sorte, cadre::ReponseIpc::Sorte::valeur);
            EXPECT_TRUE(lire().empty());
        } else {
            auto r = e.appeler("texte_brouillon_ecrire", octets("un\nà moi\n"), {{"x-zizuze-brouillon", c}});
            ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
            if (c == "les_deux") {
                EXPECT_EQ(r.valeur, (json{{"copie", "notes (my changes).txt"}}));
                EXPECT_EQ(test::lire_fichier(e.d / "notes (my changes).txt"), "un\nà moi\n");
                EXPECT_TRUE(lire().empty()) << "the draft went";
                // A second copy never replaces the first.
                ASSERT_EQ(e.appeler("texte_brouillon_ecrire", octets("deux\n")).sorte, cadre::ReponseIpc::Sorte::valeur);
                test::ecrire_fichier(f, "un\nEXTERNE\nencore\n");
                (void)lire();
                r = e.appeler("texte_brouillon_ecrire", octets("deux\n"), {{"x-zizuze-brouillon", "les_deux"}});
                EXPECT_EQ(r.valeur, (json{{"copie", "notes (my changes 2).txt"}})) << r.erreur;
                EXPECT_EQ(test::lire_fichier(e.d / "notes (my changes).txt"), "un\nà moi\n");
            } else {
                EXPECT_EQ(lire()[8], 0) << "taken: made from the file as it is now";
            }
        }
        // Answered: the window saves again.
        auto r = e.appeler("texte_enregistrer_fichier_pc", octets("fin\n"));
        EXPECT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
        EXPECT_EQ(test::lire_fichier(f), "fin\n");
    }
}

// Saving over the window's file through its page keeps the file's permissions, and a file
// reached through a link is saved through it.
TEST(TexteEnregistrer, GardeLesDroitsEtLeLien)
{
    Essai e;
    fs::create_directories(e.d / "vrai");
    test::ecrire_fichier(e.d / "vrai" / "prive.txt", "avant");
    ::chmod((e.d / "vrai" / "prive.txt").c_str(), 0600);
    fs::create_symlink("vrai/prive.txt", e.d / "prive.txt");
    e.lier(e.d / "prive.txt");
    auto r = e.appeler("texte_enregistrer_fichier_pc", octets("après"));
    ASSERT_NE(r.sorte, cadre::ReponseIpc::Sorte::erreur) << r.erreur;
    EXPECT_TRUE(fs::is_symlink(e.d / "prive.txt"));
    EXPECT_EQ(test::lire_fichier(e.d / "vrai" / "prive.txt"), "après");
    EXPECT_EQ(static_cast<unsigned>(fs::status(e.d / "vrai" / "prive.txt").permissions()), 0600u);
    EXPECT_EQ(fs::directory_iterator(e.d / "vrai")->path().filename(), "prive.txt");
    EXPECT_TRUE(e.secours().empty());
}
