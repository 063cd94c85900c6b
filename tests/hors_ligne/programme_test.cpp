// The real brenza-desktop in a real window under Xvfb, its site on a loopback port where
// nothing listens: the main window shows the offline home page (its title and its colours on
// screen); once a site starts on that port, the page's own retry takes the same window back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "../cadre_gtk/site_local.hpp"
#include "ecoute.hpp"
#include "support/environnement.hpp"
#include "support/fenetres_x.hpp"
#include "support/lancement.hpp"

namespace {

using namespace zizuze;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using test::attendre;
using test::FenetreX;
using test::fenetres_visibles;

std::optional<FenetreX> fenetre(const std::string& nom)
{
    for (auto& f : fenetres_visibles())
        if (f.nom == nom)
            return f;
    return std::nullopt;
}

// "r,g,b" of one pixel of the screen.
std::string pixel(const fs::path& ecran, int x, int y)
{
    auto r = test::executer({"convert", ecran.string(), "-format", "%[fx:int(255*p{" + std::to_string(x) + "," +
                                                                       std::to_string(y) + "}.r)],%[fx:int(255*p{" +
                                                                       std::to_string(x) + "," + std::to_string(y) +
                                                                       "}.g)],%[fx:int(255*p{" + std::to_string(x) +
                                                                       "," + std::to_string(y) + "}.b)]",
                             "info:"});
    return r.sortie;
}

// The offline page's title in the interface language (French, or English on a system
// without the French locale).
std::optional<FenetreX> fenetre_hors_ligne()
{
    if (auto f = fenetre("ZIZUZE — Hors ligne"))
        return f;
    return fenetre("ZIZUZE — Offline");
}

// The site's page says it loaded, then moves to another page of the site a little later.
constexpr const char* PAGE_SITE = R"(<!doctype html><html><head><meta charset="utf-8"><title>ZIZUZE</title></head>
<body>site<script>fetch('/signe/charge',{method:'POST',body:location.href});
setTimeout(function(){ location.href = '/suite'; }, 4000);</script></body></html>)";

// A Word document made by LibreOffice from a flat OpenDocument text: a red heading, a paragraph.
constexpr const char* SOURCE_DOCX = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles><style:style style:name="Rouge" style:family="text"><style:text-properties
 fo:color="#e00000" fo:font-size="28pt" fo:font-weight="bold"/></style:style></office:automatic-styles>
<office:body><office:text><text:p><text:span text:style-name="Rouge">BILAN ROUGE DU TRIMESTRE</text:span></text:p>
<text:p>Le texte du document, ouvert sans le site.</text:p></office:text></office:body></office:document>)";

// Share of the pixels of a screen area that are plainly red.
double part_rouge(const fs::path& ecran, const FenetreX& f)
{
    return test::part_pixels(ecran, f, [](double r, double g, double b) { return r > 0.7 && g < 0.3 && b < 0.3; });
}

} // namespace

TEST(HorsLigneProgramme, DocumentWordOuvertSansSite)
{
    ASSERT_TRUE(test::outil_present("soffice") && test::outil_present("import") && test::outil_present("convert"));
    test::EnvironnementIsole env;
    test::PortLocal port; // the site cannot be reached
    test::preparer_sans_site(env, port);
    test::DossierTemporaire d("zizuze-office-hors-ligne");
    test::ecrire_fichier(d / "Bilan.fodt", SOURCE_DOCX);
    const std::string profil = test::profil_libreoffice(d / "profil").string();
    auto lo = test::executer({"soffice", "-env:UserInstallation=file://" + profil, "--headless",
                              "--convert-to", "docx:MS Word 2007 XML", "--outdir", d.chemin().string(),
                              (d / "Bilan.fodt").string()});
    ASSERT_TRUE(fs::exists(d / "Bilan.docx")) << lo.sortie << lo.erreurs;

    test::Lancement appli({test::programme_brenza().string(), (d / "Bilan.docx").string()}, d / "journal.txt");
    ASSERT_TRUE(appli.lance());
    std::optional<FenetreX> f;
    ASSERT_TRUE(attendre(
        [&] {
            for (auto& x : fenetres_visibles())
                if (x.nom.find("Bilan") != std::string::npos)
                    f = x;
            return f.has_value();
        },
        120s))
        << "pas de fenêtre du document\n" << test::noms_fenetres(fenetres_visibles()) << appli.journal();

    // The page shows the document's own text: its red heading is painted on the page.
    auto ecran = d / "ecran.png";
    double rouge = 0;
    EXPECT_TRUE(attendre(
        [&] {
            for (auto& x : fenetres_visibles())
                if (x.id == f->id)
                    f = x;
            if (test::executer({"import", "-window", "root", ecran.string()}).code != 0)
                return false;
            rouge = part_rouge(ecran, *f);
            return rouge > 0.0002; // a few hundred pixels of the heading
        },
        90s))
        << rouge << "\n" << appli.journal();
    // Kept beside the test for whoever wants to look at it.
    std::error_code e;
    fs::copy_file(ecran, test::dossier_build() / "ecran-office-hors-ligne.png", fs::copy_options::overwrite_existing, e);
    EXPECT_EQ(appli.journal().find("[office-pc] fichier du PC illisible"), std::string::npos) << appli.journal();
}

TEST(HorsLigneProgramme, PageHorsLigneSansSitePuisRetourAuSite)
{
    ASSERT_TRUE(test::outil_present("xwininfo") && test::outil_present("import") && test::outil_present("convert"));
    test::EnvironnementIsole env;
    test::PortLocal port; // nothing listens there yet
    test::preparer_sans_site(env, port);
    test::DossierTemporaire d("zizuze-hors-ligne");

    test::Lancement appli({test::programme_brenza().string()}, d / "journal.txt");
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(attendre([] { return fenetre("Zizuze") || fenetre_hors_ligne(); }, 120s))
        << "pas de fenêtre\n" << appli.journal();
    // The switch comes within the start-up check's 6.5 s (the page itself loads on top).
    std::optional<FenetreX> f;
    ASSERT_TRUE(attendre([&] { return (f = fenetre_hors_ligne()).has_value(); }, 6500ms + 5s))
        << "page hors ligne absente\n" << test::noms_fenetres(fenetres_visibles()) << appli.journal();
    EXPECT_NE(appli.journal().find("hors ligne : suivi des échecs de chargement branché"), std::string::npos);

    // On screen: the page's own background (dark, or light with a light desktop theme),
    // not the engine's error page.
    // The start-up check may load the page once more: it is looked at until it is painted.
    auto ecran = d / "ecran.png";
    std::string couleur;
    EXPECT_TRUE(attendre(
        [&] {
            if (test::executer({"import", "-window", "root", ecran.string()}).code != 0)
                return false;
            couleur = pixel(ecran, f->x + 8, f->y + f->hauteur - 8);
            return couleur == "11,11,18" || couleur == "249,250,251";
        },
        10s))
        << couleur;

    // The site comes back on the same port: the page's automatic retry (5 s after its load)
    // takes the same window back to the site.
    std::mutex verrou;
    std::vector<std::string> signaux;
    auto site = std::make_unique<test::SiteLocal>(std::map<std::string, std::string>{{"/", PAGE_SITE}},
                         [&](const std::string& chemin, const std::string& corps) {
                             std::lock_guard g(verrou);
                             signaux.push_back(chemin + " " + corps);
                         },
                         port.port());
    ASSERT_TRUE(attendre(
        [&] {
            std::lock_guard g(verrou);
            return !signaux.empty();
        },
        60s))
        << "le site n'est pas revenu\n" << appli.journal();
    EXPECT_EQ(signaux.front(), "/signe/charge " + port.origine() + "/");
    ASSERT_TRUE(attendre([&] { return fenetre("Zizuze").has_value(); }, 10s)) << appli.journal();
    EXPECT_EQ(fenetre("Zizuze")->id, f->id);
    EXPECT_EQ(fenetres_visibles().size(), 1u);

    // The site goes away during the session: the page's move to another site page fails,
    // the watch of failed loads probes the site and shows the offline page again.
    site.reset();
    ASSERT_TRUE(attendre([&] { return fenetre_hors_ligne().has_value(); }, 4s + 3500ms + 5s))
        << "page hors ligne absente après l'échec\n" << appli.journal();
    auto journal = appli.journal();
    EXPECT_NE(journal.find("hors ligne : chargement échoué (" + port.origine() + "/suite), sonde du site"),
              std::string::npos) << journal;
    EXPECT_NE(journal.find("hors ligne : site injoignable en cours de session, écran local"), std::string::npos);
    EXPECT_EQ(fenetre_hors_ligne()->id, f->id);
}
