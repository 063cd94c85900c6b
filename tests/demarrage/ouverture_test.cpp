// Files handed to the program: routing by extension, "--groupe=", the unopened-files
// report, the last folder of file dialogs and the second-launch callback.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../cadre/essai.hpp"
#include "demarrage/dernier_dossier.hpp"
#include "demarrage/non_ouverts.hpp"
#include "demarrage/ouverture.hpp"

using namespace zizuze;
using namespace zizuze::demarrage;

TEST(Ouverture, RoutageParExtension)
{
    Arguments a{"prog", "--x", "Musique.MP3", "/a/b.mp3.part", "c.pdf", "d.7z.001", "e.r01", "f.DOCX", "g.mkv",
                "h.md",  ".bashrc", "i.tiff", "j.pages"};
    EXPECT_EQ(chemins_des_arguments(a, "/w"), (std::vector<std::string>{"/w/Musique.MP3"}));
    EXPECT_EQ(trouver(pdf, a, "/w/"), (std::vector<std::string>{"/w/c.pdf"}));
    EXPECT_EQ(trouver(archive, a, "/w"), (std::vector<std::string>{"/w/d.7z.001", "/w/e.r01"}));
    EXPECT_EQ(trouver(office, a, "/w"), (std::vector<std::string>{"/w/f.DOCX"}));
    EXPECT_EQ(trouver(video, a, "/w"), (std::vector<std::string>{"/w/g.mkv"}));
    EXPECT_EQ(trouver(texte, a, "/w"), (std::vector<std::string>{"/w/h.md"}));
    EXPECT_EQ(trouver(image, a, "/w"), (std::vector<std::string>{"/w/i.tiff"}));
    EXPECT_FALSE(extension_de("/a/.bashrc"));
    EXPECT_EQ(chemin_lisible("\\\\?\\UNC\\srv\\x"), "\\\\srv\\x");
    EXPECT_EQ(chemin_lisible("\\\\?\\C:\\x"), "C:\\x");
    EXPECT_EQ(chemin_lisible("/a/b"), "/a/b");
}

TEST(Ouverture, DemandeDeGroupe)
{
    EXPECT_EQ(groupe_des_arguments({"p", "--groupe=images", "x.pdf"}), GroupeFichiers::images);
    EXPECT_FALSE(groupe_des_arguments({"p", "--groupe=Images"}));
    EXPECT_FALSE(groupe_des_arguments({"p", "--groupe="}));
    EXPECT_FALSE(groupe_des_arguments({"p", "--groupe=bogus", "--groupe=pdf"}));
    EXPECT_FALSE(groupe_des_arguments({"--groupe=pdf"}));
    EXPECT_EQ(groupe_des_arguments({"p", "--groupe=prise-en-main"}), GroupeFichiers::prise_en_main);
    EXPECT_EQ(filtre_groupe(GroupeFichiers::videos, "fr").first, "Vidéos");
    EXPECT_EQ(filtre_groupe(GroupeFichiers::musique, "de").first, "Musik");
    EXPECT_EQ(filtre_groupe(GroupeFichiers::images, "pt").first, "Images");
}

TEST(Ouverture, RapportDesFichiersNonOuverts)
{
    test::DossierTemporaire d;
    test::ecrire_fichier(d / "a.pages", "x");
    test::ecrire_fichier(d / "vide.pdf", "");
    test::ecrire_fichier(d / "vide.txt", "");
    test::ecrire_fichier(d / "vide.bmp", "");
    test::ecrire_fichier(d / "plein.pdf", "%PDF");
    std::filesystem::create_directory(d / "dossier.pdf");
    std::filesystem::create_symlink(d / "a.pages", d / "lien.key");
    std::string w = d.chemin().string();
    Arguments a{"p", "a.pages", "vide.pdf", "vide.txt", "vide.bmp", "plein.pdf", (d / "a.pages").string(),
                "dossier.pdf", "absent.pdf", "lien.key"};
    using R = RaisonNonOuvert;
    EXPECT_EQ(fichiers_non_ouverts(a, w, 1), (std::vector<FichierNonOuvert>{{"a.pages", R::NonPrisEnCharge},
                                                                             {"vide.pdf", R::Vide},
                                                                             {"lien.key", R::NonPrisEnCharge}}));
    EXPECT_EQ(fichiers_non_ouverts(a, w, 0),
              (std::vector<FichierNonOuvert>{{"a.pages", R::NonPrisEnCharge}, {"vide.pdf", R::Vide},
                                             {"vide.txt", R::Illisible}, {"vide.bmp", R::Illisible},
                                             {"plein.pdf", R::Illisible}, {"lien.key", R::NonPrisEnCharge}}));
    a.push_back("--demarrage-auto");
    EXPECT_TRUE(fichiers_non_ouverts(a, w, 0).empty());

    std::vector<FichierNonOuvert> six(6, {"x.key", R::NonPrisEnCharge});
    std::string en = texte_non_ouverts(six, "en");
    EXPECT_EQ(en.substr(en.rfind("\n\n") + 2), "… and 1 more.");
    EXPECT_EQ(texte_non_ouverts({{"a.pages", R::NonPrisEnCharge}}, "en"),
              "ZIZUZE can't open “a.pages”: this format isn't supported.");
    EXPECT_EQ(texte_non_ouverts({{"a", R::Vide}, {"b", R::Illisible}}, "fr"),
              "ZIZUZE ne peut pas ouvrir « a » : ce fichier est vide (0 octet).\n\n"
              "ZIZUZE ne peut pas ouvrir « b » : le fichier est abîmé ou son contenu ne correspond pas à son extension.");
}

TEST(Ouverture, DernierDossier)
{
    test::EnvironnementIsole env;
    // The isolated home lies in a temporary folder (so may the source tree); a system
    // folder never does.
    const std::filesystem::path dossier = "/usr/share";
    EXPECT_FALSE(lire_dernier_dossier());
    retenir_dernier_dossier(dossier / "photo.jpg");
    EXPECT_EQ(lire_dernier_dossier(), dossier);
    // A temporary folder never replaces it.
    retenir_dernier_dossier(env.home() / "x.pdf");
    retenir_dernier_dossier("/tmp/x.pdf");
    EXPECT_EQ(lire_dernier_dossier(), dossier);
    auto fichier = env.donnees() / "com.brenza.desktop" / "dernier-dossier.txt";
    EXPECT_EQ(test::lire_fichier(fichier), dossier.string());
    test::ecrire_fichier(fichier, "  " + dossier.string() + "\n");
    EXPECT_EQ(lire_dernier_dossier(), dossier);
    test::ecrire_fichier(fichier, (dossier / "parti").string());
    EXPECT_FALSE(lire_dernier_dossier());
    EXPECT_EQ(test::lire_fichier(fichier), (dossier / "parti").string());
    retenir_dernier_dossier("/x.pdf");
    EXPECT_EQ(test::lire_fichier(fichier), "/");
}

TEST(Ouverture, SecondeInstanceSignaleEtMontre)
{
    test::AppliEssai essai;
    auto& m = essai.moteur();
    auto f = essai.fenetre("main");
    ASSERT_TRUE(f.cacher());
    essai.env().definir("LANG", "en_US.UTF-8");
    essai.env().definir("LANGUAGE", std::nullopt);
    essai.env().definir("LC_ALL", std::nullopt);
    essai.env().definir("LC_MESSAGES", std::nullopt);
    test::DossierTemporaire d;
    test::ecrire_fichier(d / "a.pages", "x");

    // A file no window takes: the report, and the main window stays hidden.
    m.sur_boucle([&] { seconde_instance(essai.appli(), {"brenza-desktop", "a.pages"}, d.chemin().string()); });
    m.sur_boucle([] {}); // the dialog is handed to the loop
    auto dialogues = m.dialogues();
    ASSERT_EQ(dialogues.size(), 1u);
    EXPECT_EQ(dialogues[0].titre, "ZIZUZE");
    EXPECT_EQ(dialogues[0].niveau, cadre::DemandeDialogue::Niveau::avertissement);
    EXPECT_EQ(dialogues[0].texte, "ZIZUZE can't open “a.pages”: this format isn't supported.");
    EXPECT_FALSE(m.fenetre("main")->etat.visible);

    // Nothing named: the main window comes forward; not for a login start.
    m.sur_boucle([&] { seconde_instance(essai.appli(), {"brenza-desktop", "--demarrage-auto"}, "/"); });
    EXPECT_FALSE(m.fenetre("main")->etat.visible);
    m.sur_boucle([&] { seconde_instance(essai.appli(), {"brenza-desktop"}, "/"); });
    EXPECT_TRUE(m.fenetre("main")->etat.visible);
}
