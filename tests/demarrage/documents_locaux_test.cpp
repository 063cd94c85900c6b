// Documents from pages: names made safe, free names in Downloads, the two commands.
#include <gtest/gtest.h>

#include "../cadre/essai.hpp"
#include "cadre/aiguillage.hpp"
#include "demarrage/documents_locaux.hpp"

using namespace zizuze;
using namespace zizuze::demarrage;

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
