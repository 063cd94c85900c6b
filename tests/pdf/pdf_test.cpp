// PDF windows: the page's query, the reader's limits, the files handed to the program (one
// window per file), and the window commands through the dispatcher.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"
#include "appli/sortes_documents.hpp"
#include "fichiers/etat.hpp"
#include "fichiers/jetons.hpp"
#include "hors_ligne/etat.hpp"
#include "pdf/etat.hpp"
#include "pdf/fenetres.hpp"

using namespace zizuze;
namespace fs = std::filesystem;
using json = nlohmann::json;
using Octets = std::vector<std::uint8_t>;

namespace {

void pdf_a(const fs::path& p, std::uint64_t taille, std::uint64_t position)
{
    test::ecrire_fichier(p, "");
    fs::resize_file(p, taille);
    FILE* f = std::fopen(p.c_str(), "r+b");
    ASSERT_TRUE(f);
    std::fseek(f, static_cast<long>(position), SEEK_SET);
    std::fwrite("%PDF-", 1, 5, f);
    std::fclose(f);
}

test::ReglagesEssai reglages()
{
    appli::brancher_sortes_documents(); // the document kinds, as the program describes them at start
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) {
        c.gerer<pdf::FichiersPdf>().gerer<fichiers::Jetons>().gerer<fichiers::TravailEnCours>().gerer<hors_ligne::HorsLigne>();
    };
    return r;
}

// The last reachability probe of the site, as if it had just answered.
void sonde_recente(const cadre::Application& appli, bool joignable)
{
    *appli.etat<hors_ligne::HorsLigne>()->derniere_sonde.verrouiller() =
        hors_ligne::Sonde{std::chrono::steady_clock::now(), joignable};
}

std::vector<std::string> fenetres_pdf(test::AppliEssai& e)
{
    std::vector<std::string> r;
    for (const auto& l : e.moteur().labels())
        if (l.starts_with("pdf-"))
            r.push_back(l);
    return r;
}

} // namespace

TEST(Pdf, RequeteEtLecture)
{
    using O = std::optional<std::string>;
    EXPECT_EQ(pdf::pdf_requete("i", false, O(",a,,b,"), {}, {}), "r=a,b");
    EXPECT_EQ(pdf::pdf_requete("i", true, O("a"), O("b"), O("pages")), "f=i&outil=pages");
    EXPECT_EQ(pdf::pdf_requete("i", false, O("a"), O("brouillon-1"), {}), "brouillon=brouillon-1");
    std::string trente_et_un;
    for (int i = 0; i < 31; ++i)
        trente_et_un += "a,";
    for (const O& ids : {O(trente_et_un), O(std::string(65, 'a')), O("a_b"), O(), O(",")})
        EXPECT_EQ(pdf::pdf_requete("i", false, ids, {}, {}).error(), "documents refusés");
    EXPECT_EQ(pdf::pdf_requete("i", false, {}, O("a b"), {}).error(), "brouillon refusé");
    EXPECT_EQ(pdf::pdf_requete("i", true, {}, {}, O("Signer")).error(), "outil refusé");

    test::DossierTemporaire d;
    pdf_a(d / "max.pdf", pdf::TAILLE_MAX_PDF, 0);
    pdf_a(d / "trop.pdf", pdf::TAILLE_MAX_PDF + 1, 0);
    pdf_a(d / "a.pdf", 2000, 1019);
    pdf_a(d / "b.pdf", 2000, 1020);
    test::ecrire_fichier(d / "vide.pdf", "");
    fs::create_directory(d / "dossier.pdf");
    EXPECT_TRUE(pdf::pdf_lire_fichier(d / "max.pdf"));
    EXPECT_EQ(pdf::pdf_lire_fichier(d / "trop.pdf").error(), "taille refusée : 104857601 octets");
    EXPECT_EQ(pdf::pdf_lire_fichier(d / "vide.pdf").error(), "taille refusée : 0 octets");
    EXPECT_TRUE(pdf::pdf_lire_fichier(d / "a.pdf"));
    EXPECT_EQ(pdf::pdf_lire_fichier(d / "b.pdf").error(), "le fichier n'est pas un PDF");
    EXPECT_EQ(pdf::pdf_lire_fichier(d / "dossier.pdf").error(), "pas un fichier");
    EXPECT_EQ(pdf::pdf_fichiers_des_arguments({"p", "a.PDF", "b.txt", "-x"}, "/w"), std::vector<std::string>{"/w/a.PDF"});
}

TEST(Pdf, FenetresEtCommandes)
{
    test::AppliEssai essai(reglages());
    const auto& d = essai.env().home();
    pdf_a(d / "a.pdf", 100, 0);
    fs::create_directory(d / "sous");
    fs::create_directory(d / "dossier.pdf");
    essai.fenetre("main");
    auto& a = essai.appli();
    sonde_recente(a, true);

    // The same file twice, by two paths: one window; a folder opens nothing.
    EXPECT_EQ(pdf::pdf_ouvrir_fichiers(a, {"p", "a.pdf", "sous/../a.pdf", "dossier.pdf"}, d.string()), 2u);
    auto fenetres = fenetres_pdf(essai);
    ASSERT_EQ(fenetres.size(), 1u);
    const std::string label = fenetres.front();
    EXPECT_NE(essai.moteur().fenetre(label)->description.url_complete.find("/pdf?f=" + label.substr(4)), std::string::npos);

    // Its page takes the file with a token of its own, which goes with the window.
    auto r = essai.appeler(label, "pdf_prendre_fichier_pc", json::object());
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::octets) << r.erreur;
    ASSERT_EQ(r.octets.size(), 4u + 4 + 5 + 4 + 32 + 4 + 100);
    const std::string jeton(r.octets.begin() + 17, r.octets.begin() + 49);
    EXPECT_EQ(fichiers::fichiers_chemin_du_jeton(a, jeton, label), d / "a.pdf");
    r = essai.appeler(label, "pdf_fermer", json::object());
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    for (const auto limite_attente = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         (essai.moteur().fenetre(label)) && std::chrono::steady_clock::now() < limite_attente;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(essai.moteur().fenetre(label));
    EXPECT_FALSE(fichiers::fichiers_chemin_du_jeton(a, jeton, label));

    // pdf_ouvrir_fenetre: the main window only, a 24-digit id, a token of "main".
    const json ok{{"id", "0123456789ABCDEF01234567"}, {"titre", "Contrat"}, {"ids", "d1,d2"}};
    EXPECT_EQ(essai.appeler(label, "pdf_ouvrir_fenetre", ok).sorte, cadre::ReponseIpc::Sorte::erreur);
    for (const char* id : {"0123456789abcdef0123456", "0123456789abcdef012345678", "0123456789abcdef0123456g"}) {
        json j = ok;
        j["id"] = id;
        EXPECT_EQ(essai.appeler("main", "pdf_ouvrir_fenetre", j).erreur, "identifiant refusé") << id;
    }
    json j = ok;
    j["jeton"] = jeton;
    EXPECT_EQ(essai.appeler("main", "pdf_ouvrir_fenetre", j).erreur, "jeton inconnu");
    // A file of a temporary folder gets its mark.
    pdf_a(essai.env().temporaire() / "pj.pdf", 100, 0);
    j["jeton"] = fichiers::fichiers_donner_jeton(a, essai.env().temporaire() / "pj.pdf", "main");
    j["outil"] = "Signer";
    EXPECT_EQ(essai.appeler("main", "pdf_ouvrir_fenetre", j).erreur, "outil refusé");
    EXPECT_TRUE(a.etat<pdf::FichiersPdf>()->fenetres.verrouiller()->empty()) << "nothing bound";
    j["outil"] = "pages";
    r = essai.appeler("main", "pdf_ouvrir_fenetre", j);
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    const std::string nouvelle = "pdf-0123456789ABCDEF01234567";
    for (const auto limite_attente = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         (!essai.moteur().fenetre(nouvelle)) && std::chrono::steady_clock::now() < limite_attente;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(essai.moteur().fenetre(nouvelle));
    EXPECT_TRUE(essai.moteur().fenetre(nouvelle)->description.url_complete.ends_with(
        "/pdf?f=0123456789ABCDEF01234567&outil=pages&tmp=pj"))
        << essai.moteur().fenetre(nouvelle)->description.url_complete;

    // Without the site: the offline page's notice, which names the file (its name as a query
    // value) and reads nothing of it.
    sonde_recente(a, false);
    pdf_a(d / "Relevé & co.pdf", 100, 0);
    auto hors = pdf::pdf_ouvrir_pour_fichier(a, d / "Relevé & co.pdf", "");
    ASSERT_TRUE(hors) << hors.error();
    ASSERT_TRUE(essai.moteur().fenetre(*hors));
    EXPECT_EQ(essai.moteur().fenetre(*hors)->description.url_complete,
              "zizuze-appli://localhost/hors-ligne/editeur.html?sorte=pdf&nom=Relev%C3%A9%20%26%20co.pdf&f=" +
                  hors->substr(4));
    sonde_recente(a, true);

    essai.fenetre("pdf-ffffffffffffffffffffffff");
    EXPECT_EQ(essai.appeler("pdf-ffffffffffffffffffffffff", "pdf_prendre_fichier_pc", json::object()).erreur,
              "aucun fichier du PC pour cette fenêtre");
    EXPECT_EQ(essai.appeler("main", "prendre_pdf_ouvert", json::object()).octets, Octets(4, 0));
}
