// Documents from pages: names made safe, free names in Downloads, the two commands.
#include <gtest/gtest.h>

#include "../cadre/essai.hpp"
#include "cadre/aiguillage.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/systeme.hpp"
#include "fichiers/copie_de_secours.hpp"
#include "fichiers/documents_locaux.hpp"

#include <fmt/format.h>

using namespace zizuze;
using namespace zizuze::fichiers;

TEST(DocumentsLocaux, DecodageEtNomSur)
{
    EXPECT_EQ(decoder_pourcent("Rapport%20final.DOCX"), "Rapport final.DOCX");
    EXPECT_EQ(decoder_pourcent("a%4"), "a%4");
    EXPECT_EQ(decoder_pourcent("%zz"), "%zz");
    EXPECT_EQ(decoder_pourcent("%C3%A9"), "é");
    EXPECT_EQ(decoder_pourcent("%FF"), "\xEF\xBF\xBD");
    EXPECT_EQ(nom_de_fichier_sur("Rapport final.DOCX", "docx"), "Rapport final.docx");
    EXPECT_EQ(nom_de_fichier_sur("../../x/notes.txt", "txt"), "notes.txt");
    EXPECT_EQ(nom_de_fichier_sur("..\\..\\x\\notes.txt", "txt"), "notes.txt");
    EXPECT_EQ(nom_de_fichier_sur("###.pdf", "pdf"), "document.pdf");
    EXPECT_EQ(nom_de_fichier_sur(" Été (v2)_b-c!?.pdf", "pdf"), "Été (v2)_b-c.pdf");
    EXPECT_EQ(nom_de_fichier_sur(std::string(100, 'a') + ".pdf", "pdf"), std::string(80, 'a') + ".pdf");
}

TEST(DocumentsLocaux, NomsLongsEnOctetsRestentDesNomsDeFichier)
{
    // Eighty characters of four bytes (U+1D400) or three (U+4E00): the safe name, and its
    // free names up to the last one, can be created.
    test::DossierTemporaire d;
    for (std::string lettre : {"\xF0\x9D\x90\x80", "\xE4\xB8\x80"}) {
        std::string nom;
        for (int i = 0; i < 80; ++i)
            nom += lettre;
        auto sur = nom_de_fichier_sur(nom + ".pdf", "pdf");
        std::string tige = sur.substr(0, sur.size() - 4);
        EXPECT_TRUE(nom.starts_with(tige)) << sur;
        EXPECT_EQ(tige.size() % lettre.size(), 0u) << sur; // whole characters
        auto r = reserver_nom_libre(d.chemin(), sur, "pdf");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->filename(), sur);
        std::filesystem::path dernier = d / (tige + " (100000).pdf");
        test::ecrire_fichier(dernier, "x");
    }
}

namespace {
constexpr cadre::LigneCommande TABLE[] = {
    {"enregistrer_document_local", cadre::Mode::asynchrone, enregistrer_document_local},
    {"ouvrir_document_local", cadre::Mode::asynchrone, ouvrir_document_local},
};

cadre::ReponseIpc appeler(test::AppliEssai& essai, const char* commande, std::vector<std::uint8_t> octets,
                          std::optional<std::string> nom)
{
    cadre::RequeteIpc r;
    r.commande = commande;
    r.fenetre = r.webview = "main";
    r.origine = test::AppliEssai::site();
    r.corps = std::move(octets);
    if (nom)
        r.entetes.push_back({"x-brenza-nom", *nom});
    return essai.moteur().invoquer(std::move(r)).get();
}

test::ReglagesEssai avec_table()
{
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) {
        c.gestionnaire_ipc([](cadre::Appel&& a) { return cadre::aiguiller(TABLE, std::move(a)); });
    };
    return r;
}
} // namespace

TEST(DocumentsLocaux, EnregistrerNeRemplaceJamais)
{
    test::AppliEssai essai(avec_table());
    essai.fenetre("main");
    essai.env().definir("XDG_DOWNLOAD_DIR", std::nullopt);
    auto dl = essai.env().home() / "Downloads";
    std::vector<std::string> enregistres;
    for (const char* attendu : {"name.pdf", "name (2).pdf", "name (3).pdf"}) {
        auto r = appeler(essai, "enregistrer_document_local", {'%', 'P', 'D', 'F'}, "name.pdf");
        ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
        EXPECT_EQ(r.valeur, (dl / attendu).string());
        EXPECT_EQ(test::lire_fichier(dl / attendu), "%PDF");
        enregistres.push_back((dl / attendu).string());
    }
    // Each saved file is shown selected in the file manager.
    EXPECT_EQ(essai.moteur().revelations(), enregistres);
    auto vide = appeler(essai, "enregistrer_document_local", {}, "name.pdf");
    EXPECT_EQ(vide.erreur, "fichier vide");
    auto sans_nom = appeler(essai, "enregistrer_document_local", {'x'}, std::nullopt);
    EXPECT_EQ(sans_nom.erreur, "format non autorisé : ");
    auto brut = appeler(essai, "enregistrer_document_local", {'x'}, std::string("\xC3\xA9.pdf"));
    EXPECT_EQ(brut.erreur, "format non autorisé : ");
    auto exe = appeler(essai, "ouvrir_document_local", {'x'}, "a.desktop");
    EXPECT_EQ(exe.erreur, "format non autorisé : desktop");
    std::vector<std::uint8_t> gros(TAILLE_MAX_DOCUMENT + 1, 'a');
    EXPECT_EQ(appeler(essai, "enregistrer_document_local", gros, "a.txt").erreur, "fichier trop volumineux");
    EXPECT_EQ(appeler(essai, "ouvrir_document_local", std::move(gros), "a.txt").erreur,
              "fichier trop volumineux pour être ouvert ainsi");
}

TEST(DocumentsLocaux, NomLibreAuDelaDe99)
{
    test::DossierTemporaire d;
    test::ecrire_fichier(d / "n.pdf", "x");
    for (int k = 2; k < 100; ++k)
        test::ecrire_fichier(d / ("n (" + std::to_string(k) + ").pdf"), "x");
    auto r = reserver_nom_libre(d.chemin(), "n.pdf", "pdf");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->filename(), "n (100).pdf");
    EXPECT_EQ(test::lire_fichier(d / "n (99).pdf"), "x");
}

TEST(DocumentsLocaux, OuvrirEcritPuisOuvreAvecLeSysteme)
{
    test::AppliEssai essai(avec_table());
    essai.fenetre("main");
    auto r = appeler(essai, "ouvrir_document_local", {'a', 'b'}, "Rapport%20final.TXT");
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    auto ouvertes = essai.moteur().ouvertures();
    ASSERT_EQ(ouvertes.size(), 1u);
    EXPECT_TRUE(ouvertes[0].ends_with("/brenza-documents/Rapport final.txt")) << ouvertes[0];
    EXPECT_EQ(test::lire_fichier(ouvertes[0]), "ab");
    r = appeler(essai, "ouvrir_document_local", {'c'}, "Rapport%20final.TXT");
    EXPECT_EQ(test::lire_fichier(ouvertes[0]), "c");
}

TEST(DocumentsLocaux, CopieDeSecoursExigee)
{
    namespace fs = std::filesystem;
    test::AppliEssai essai(avec_table());
    essai.fenetre("main");
    auto secours = fichiers::dossier_de_secours();
    ASSERT_TRUE(secours) << secours.error();
    ASSERT_EQ(appeler(essai, "ouvrir_document_local", {'1'}, "n.txt").sorte, cadre::ReponseIpc::Sorte::valeur);
    const fs::path cible = essai.moteur().ouvertures().at(0);

    // The copy kept while the file is replaced goes once the new content is in place.
    auto r = appeler(essai, "ouvrir_document_local", {'2'}, "n.txt");
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    EXPECT_EQ(test::lire_fichier(cible), "2");
    EXPECT_TRUE(fs::is_empty(*secours));

    // Without a copy, the document is not replaced.
    fs::remove_all(*secours);
    test::ecrire_fichier(*secours, "pas un dossier");
    r = appeler(essai, "ouvrir_document_local", {'3'}, "n.txt");
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::erreur);
    EXPECT_NE(r.erreur.find("zizuze-secours"), std::string::npos) << r.erreur;
    EXPECT_EQ(test::lire_fichier(cible), "2");
    std::vector<std::string> restes;
    for (const auto& e : fs::directory_iterator(cible.parent_path()))
        restes.push_back(e.path().filename().string());
    EXPECT_EQ(restes, std::vector<std::string>{"n.txt"});

    // A long name still has room for the copy's prefix.
    fs::remove(*secours);
    std::string long_nom;
    for (int i = 0; i < 80; ++i)
        long_nom += "%F0%9D%90%80";
    for (char c : {'a', 'b'}) {
        r = appeler(essai, "ouvrir_document_local", {std::uint8_t(c)}, long_nom + ".txt");
        EXPECT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    }
}

TEST(DocumentsLocaux, TelechargementsDesReglagesDuBureau)
{
    test::AppliEssai essai(avec_table());
    essai.fenetre("main");
    essai.env().definir("XDG_DOWNLOAD_DIR", std::nullopt);
    std::filesystem::create_directories(essai.env().config());
    test::ecrire_fichier(essai.env().config() / "user-dirs.dirs",
                         "# xdg-user-dirs\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                         "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
    auto r = appeler(essai, "enregistrer_document_local", {'%', 'P', 'D', 'F'}, "a.pdf");
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    auto attendu = essai.env().home() / "Téléchargements" / "a.pdf";
    EXPECT_EQ(r.valeur, attendu.string());
    EXPECT_EQ(test::lire_fichier(attendu), "%PDF");

    // The variable, when absolute, comes first.
    test::DossierTemporaire ailleurs;
    essai.env().definir("XDG_DOWNLOAD_DIR", ailleurs.chemin().string());
    r = appeler(essai, "enregistrer_document_local", {'x'}, "b.txt");
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::valeur) << r.erreur;
    EXPECT_EQ(r.valeur, (ailleurs / "b.txt").string());
}
