// Files handed to the program: routing by extension, "--groupe=", the unopened-files
// report, the last folder of file dialogs and the second-launch callback.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

#include <fmt/format.h>

#include "../cadre/essai.hpp"
#include "coquille/dernier_dossier.hpp"
#include "coquille/systeme.hpp"
#include "demarrage/branchements.hpp"
#include "demarrage/non_ouverts.hpp"
#include "demarrage/ouverture.hpp"
#include "ouvreurs/ouvreurs.hpp"

using namespace zizuze;
using namespace zizuze::demarrage;
using namespace zizuze::ouvreurs;
using zizuze::coquille::dans_dossier_temporaire;
using zizuze::coquille::lire_dernier_dossier;
using zizuze::coquille::retenir_dernier_dossier;

TEST(Ouverture, RoutageParExtension)
{
    // The archive finder, as the program installs it at start.
    brancher_modules();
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
    EXPECT_EQ(coquille::chemin_lisible("\\\\?\\UNC\\srv\\x"), "\\\\srv\\x");
    EXPECT_EQ(coquille::chemin_lisible("\\\\?\\C:\\x"), "C:\\x");
    EXPECT_EQ(coquille::chemin_lisible("/a/b"), "/a/b");
}

TEST(Ouverture, CheminDUnArgument)
{
    struct Cas {
        const char* argument;
        const char* dossier;
        const char* attendu;
    } cas[] = {
        {"/x/y.pdf", "/w", "/x/y.pdf"}, {"y.pdf", "/w", "/w/y.pdf"}, {"y.pdf", "/w/", "/w/y.pdf"},
        {"y.pdf", "/", "/y.pdf"},
        // The working folder could not be read: the argument stays relative.
        {"y.pdf", "", "y.pdf"},         {"../y.pdf", "", "../y.pdf"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(chemin_argument(c.argument, c.dossier), c.attendu) << c.argument << " in " << c.dossier;
    EXPECT_EQ(trouver(pdf, {"p", "c.pdf"}, ""), (std::vector<std::string>{"c.pdf"}));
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
    // No window of any kind here: a valid file is not called damaged.
    const std::vector<FichierNonOuvert> sans_fenetres{{"a.pages", R::NonPrisEnCharge}, {"vide.pdf", R::Vide},
                                                      {"vide.txt", R::SansFenetre},     {"vide.bmp", R::SansFenetre},
                                                      {"plein.pdf", R::SansFenetre},    {"lien.key", R::NonPrisEnCharge}};
    EXPECT_EQ(fichiers_non_ouverts(a, w, 1), sans_fenetres);
    EXPECT_EQ(fichiers_non_ouverts(a, w, 0), sans_fenetres);
    // With windows for texts and PDFs: nothing more to say when something opened; when
    // nothing did, an unreadable file is told apart from a refused one.
    auto rien = [](const cadre::Application&, const Arguments&, std::string_view) { return std::uint32_t{0}; };
    installer_ouvreur(pdf, rien);
    installer_ouvreur(texte, rien);
    EXPECT_EQ(fichiers_non_ouverts(a, w, 1),
              (std::vector<FichierNonOuvert>{{"a.pages", R::NonPrisEnCharge}, {"vide.pdf", R::Vide},
                                             {"vide.bmp", R::SansFenetre}, {"lien.key", R::NonPrisEnCharge}}));
    std::filesystem::permissions(d / "plein.pdf", std::filesystem::perms::none);
    const bool racine = ::geteuid() == 0; // root reads it all the same
    EXPECT_EQ(fichiers_non_ouverts(a, w, 0),
              (std::vector<FichierNonOuvert>{{"a.pages", R::NonPrisEnCharge}, {"vide.pdf", R::Vide},
                                             {"vide.txt", R::Abime}, {"vide.bmp", R::SansFenetre},
                                             {"plein.pdf", racine ? R::Abime : R::Illisible},
                                             {"lien.key", R::NonPrisEnCharge}}));
    installer_ouvreur(pdf, {});
    installer_ouvreur(texte, {});
    a.push_back("--demarrage-auto");
    EXPECT_TRUE(fichiers_non_ouverts(a, w, 0).empty());

    // Same path component by component: "." and repeated "/" fold, ".." does not (through
    // a link, "lien/.." is the link target's parent).
    std::filesystem::create_directories(d / "sous" / "profond");
    std::filesystem::create_directory_symlink(d / "sous" / "profond", d / "lien");
    test::ecrire_fichier(d / "sous" / "b.key", "x");
    test::ecrire_fichier(d / "b.key", "x");
    Arguments b{"p", "lien/../b.key", "b.key", ".//b.key", (d / "./b.key").string(), w + "//b.key"};
    EXPECT_EQ(fichiers_non_ouverts(b, w, 1),
              (std::vector<FichierNonOuvert>{{"b.key", R::NonPrisEnCharge}, {"b.key", R::NonPrisEnCharge}}));

    std::vector<FichierNonOuvert> six(6, {"x.key", R::NonPrisEnCharge});
    std::string en = texte_non_ouverts(six, "en");
    EXPECT_EQ(en.substr(en.rfind("\n\n") + 2), "… and 1 more.");
    EXPECT_EQ(texte_non_ouverts({{"a.pages", R::NonPrisEnCharge}}, "en"),
              "ZIZUZE can't open “a.pages”: this format isn't supported.");
    EXPECT_EQ(texte_non_ouverts({{"a", R::Vide}, {"b", R::Abime}, {"c", R::SansFenetre}, {"d", R::Illisible}}, "fr"),
              "ZIZUZE ne peut pas ouvrir « a » : ce fichier est vide (0 octet).\n\n"
              "ZIZUZE ne peut pas ouvrir « b » : le fichier est abîmé ou son contenu ne correspond pas à son extension.\n\n"
              "ZIZUZE ne peut pas encore ouvrir « c » : ce genre de fichier n'a pas encore de fenêtre dans cette version.\n\n"
              "ZIZUZE ne peut pas ouvrir « d » : le fichier ne peut pas être lu.");
}

// An archive named at launch that does not exist is told by its name, whatever else opened;
// other missing paths stay unsaid, as before.
TEST(Ouverture, ArchiveIntrouvableDite)
{
    // The archive finder, as the program installs it at start.
    brancher_modules();
    test::DossierTemporaire d;
    const std::string w = d.chemin().string();
    using R = RaisonNonOuvert;
    for (std::uint32_t ouverts : {0u, 1u})
        EXPECT_EQ(fichiers_non_ouverts({"p", "absente.zip", (d / "perdue.tar.gz").string(), "absent.pdf"}, w, ouverts),
                  (std::vector<FichierNonOuvert>{{"absente.zip", R::Introuvable}, {"perdue.tar.gz", R::Introuvable}}));
    EXPECT_EQ(texte_non_ouverts({{"absente.zip", R::Introuvable}}, "fr"),
              "ZIZUZE ne peut pas ouvrir « absente.zip » : ce fichier est introuvable.");
    EXPECT_EQ(texte_non_ouverts({{"absente.zip", R::Introuvable}}, "en"),
              "ZIZUZE can't open “absente.zip”: this file can't be found.");
}

// The opener's cause decides what the user is told, also when another file opened; a file
// that opened or was never refused adds nothing.
TEST(Ouverture, RapportAvecLesCausesDesOuvreurs)
{
    test::DossierTemporaire d;
    const std::string w = d.chemin().string();
    struct Cas {
        const char* nom;
        const char* cause;
        RaisonNonOuvert raison;
    };
    const Cas cas[] = {
        {"gros.txt", "taille refusée : 209642000 octets", RaisonNonOuvert::TropGros},
        {"faux.png", "le contenu n'est pas une image (png)", RaisonNonOuvert::Abime},
        {"faux.pdf", "le fichier n'est pas un PDF", RaisonNonOuvert::Abime},
        {"faux.docx", "le contenu ne correspond pas à l'extension", RaisonNonOuvert::Abime},
        {"autre.csv", "format non pris en charge", RaisonNonOuvert::NonPrisEnCharge},
    };
    Arguments a{"p", "ouvert.md"};
    test::ecrire_fichier(d / "ouvert.md", "x");
    std::vector<RefusOuverture> refus;
    std::vector<FichierNonOuvert> attendu;
    for (const auto& c : cas) {
        test::ecrire_fichier(d / c.nom, "x");
        a.push_back(c.nom);
        refus.push_back({(d / c.nom).string(), c.cause});
        attendu.push_back({c.nom, c.raison});
    }
    auto un = [](const cadre::Application&, const Arguments&, std::string_view) { return std::uint32_t{1}; };
    for (Sorte s : {office, pdf, image, texte})
        installer_ouvreur(s, un);
    EXPECT_EQ(fichiers_non_ouverts(a, w, 1, refus), attendu);
    EXPECT_TRUE(fichiers_non_ouverts(a, w, 1).empty());

    // Noted by the thread that opens, taken once.
    noter_refus((d / "gros.txt").string(), "taille refusée : 1 octets");
    auto pris = prendre_refus();
    ASSERT_EQ(pris.size(), 1u);
    EXPECT_EQ(pris[0].cause, "taille refusée : 1 octets");
    EXPECT_TRUE(prendre_refus().empty());
    std::thread([] { noter_refus("/x.txt", "y"); }).join();
    EXPECT_TRUE(prendre_refus().empty());
    for (Sorte s : {office, pdf, image, texte})
        installer_ouvreur(s, {});

    const std::pair<const char*, const char*> textes[] = {
        {"en", "ZIZUZE can't open “gros.txt”: this file is too large."},
        {"fr", "ZIZUZE ne peut pas ouvrir « gros.txt » : ce fichier est trop volumineux."},
        {"es", "ZIZUZE no puede abrir «gros.txt»: este archivo es demasiado grande."},
        {"de", "ZIZUZE kann „gros.txt“ nicht öffnen: Die Datei ist zu groß."},
        {"it", "ZIZUZE non può aprire «gros.txt»: il file è troppo grande."},
    };
    for (const auto& [langue, texte] : textes)
        EXPECT_EQ(texte_non_ouverts({{"gros.txt", RaisonNonOuvert::TropGros}}, langue), texte) << langue;
    EXPECT_STREQ(nom_raison(RaisonNonOuvert::TropGros), "TropGros");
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
    EXPECT_EQ(std::filesystem::status(fichier.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    test::ecrire_fichier(fichier, "  " + dossier.string() + "\n");
    EXPECT_EQ(lire_dernier_dossier(), dossier);
    test::ecrire_fichier(fichier, (dossier / "parti").string());
    EXPECT_FALSE(lire_dernier_dossier());
    EXPECT_EQ(test::lire_fichier(fichier), (dossier / "parti").string());
    retenir_dernier_dossier("/x.pdf");
    EXPECT_EQ(test::lire_fichier(fichier), "/");

    // Replaced whole and private: a link planted in its place is replaced, not followed.
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(fichier).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    test::DossierTemporaire autre;
    test::ecrire_fichier(autre / "cible", "garde");
    fs::remove(fichier);
    fs::create_symlink(autre / "cible", fichier);
    retenir_dernier_dossier(dossier / "photo.jpg");
    EXPECT_FALSE(fs::is_symlink(fichier));
    EXPECT_EQ(test::lire_fichier(fichier), dossier.string());
    EXPECT_EQ(test::lire_fichier(autre / "cible"), "garde");

    // A failed write says why and leaves nothing behind.
    fs::remove(fichier);
    fs::create_directory(fichier);
    testing::internal::CaptureStderr();
    retenir_dernier_dossier(dossier / "photo.jpg");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              fmt::format("dernier dossier non retenu : {}\n", std::strerror(EISDIR)));
    std::vector<std::string> restes;
    for (const auto& e : fs::directory_iterator(fichier.parent_path()))
        restes.push_back(e.path().filename().string());
    EXPECT_EQ(restes, std::vector<std::string>{"dernier-dossier.txt"});
}

TEST(Ouverture, DossiersTemporairesReconnus)
{
    namespace fs = std::filesystem;
    test::EnvironnementIsole env;
    // Folders outside /tmp and /var/tmp, which are always temporary: only the variables make
    // them so. A build folder under either gives way to /dev/shm.
    auto sous_toujours_temporaire = [](const fs::path& p) {
        for (const char* toujours : {"/tmp", "/var/tmp"}) {
            const auto r = fs::weakly_canonical(p).lexically_relative(toujours);
            if (!r.empty() && *r.begin() != "..")
                return true;
        }
        return false;
    };
    fs::path parent = test::dossier_build();
    if (sous_toujours_temporaire(parent))
        parent = "/dev/shm";
    if (sous_toujours_temporaire(parent) || ::access(parent.c_str(), W_OK) != 0)
        GTEST_SKIP() << "aucun dossier inscriptible hors de /tmp et /var/tmp";
    std::string modele = (parent / "temporaires-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(modele.data()));
    const fs::path b = modele;
    struct Nettoyage {
        fs::path p;
        ~Nettoyage()
        {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    } nettoyage{b};
    fs::create_directories(b / "home/Documents");
    fs::create_directories(b / "home/Library/Mail Downloads");
    fs::create_directories(b / "t");
    fs::create_directory_symlink(b / "t", b / "lien");
    env.definir("HOME", (b / "home").string());
    fs::path trois; // the first three components of b, such as "/work/main"
    for (auto it = b.begin(); it != b.end() && std::distance(b.begin(), it) < 3; ++it)
        trois /= *it;

    struct Cas {
        const char* variable;
        std::optional<fs::path> valeur;
        fs::path chemin;
        bool attendu;
    } cas[] = {
        {"TMPDIR", "/", b / "home/Documents", false},
        {"TMPDIR", "/", "/usr/share", false},
        {"TMPDIR", trois, b / "t/x", false},
        {"TMPDIR", b / "home", b / "home/Documents", false},
        {"TMPDIR", b, b / "home/Documents", false}, // holds the home folder
        {"TMPDIR", b / "t", b / "t/x/y", true},
        {"TMPDIR", b / "t", b / "t", true},
        {"TMPDIR", b / "t", b / "home/Documents", false},
        {"TMPDIR", b / "lien", b / "t/x", true},
        {"TMPDIR", b / "t", b / "lien/x", true},
        {"TEMP", b / "t", b / "t/x", true},
        {"TEMP", "/", b / "home/Documents", false},
        {"TMP", b / "t", b / "t/x", true},
        {"TMP", b / "home", b / "home", false},
        {"TMPDIR", std::nullopt, "/tmp/x", true},
        {"TMPDIR", std::nullopt, "/var/tmp/x/y", true},
        {"TMPDIR", std::nullopt, b / "home/Library/Mail Downloads/a.pdf", true},
        {"TMPDIR", std::nullopt, b / "home/Library", false},
    };
    for (const auto& c : cas) {
        for (const char* v : {"TMPDIR", "TEMP", "TMP"})
            env.definir(v, std::nullopt);
        if (c.valeur)
            env.definir(c.variable, c.valeur->string());
        EXPECT_EQ(dans_dossier_temporaire(c.chemin), c.attendu)
            << c.variable << "=" << (c.valeur ? c.valeur->string() : "") << " : " << c.chemin;
    }
}

TEST(Ouverture, GroupeDonneLesCheminsTelsQuels)
{
    test::AppliEssai essai;
    test::DossierTemporaire d;
    // A name that is not UTF-8 is still a name on Linux.
    const std::string octets = (d / "caf\xE9.pdf").string();
    test::ecrire_fichier(octets, "%PDF");
    test::ecrire_fichier(d / "a b.pdf", "%PDF");
    essai.moteur().repondre_dialogues([&](const cadre::DemandeDialogue&) {
        cadre::ReponseDialogue r;
        r.accepte = true;
        r.chemins = {octets, "file://" + d.chemin().string() + "/a%20b.pdf", "relatif.pdf"};
        return r;
    });
    std::mutex verrou;
    std::vector<Arguments> recus;
    installer_ouvreur(pdf, [&](const cadre::Application&, const Arguments& a, std::string_view dossier) {
        std::lock_guard g(verrou);
        recus.push_back(a);
        return static_cast<std::uint32_t>(trouver(pdf, a, dossier).size());
    });
    auto n = ouvrir_par_groupe(essai.appli(), GroupeFichiers::pdf);
    installer_ouvreur(pdf, {});
    EXPECT_EQ(n, 2u);
    ASSERT_EQ(recus.size(), 1u);
    EXPECT_EQ(recus[0], (Arguments{"zizuze", octets, (d / "a b.pdf").string()}));
}

TEST(Ouverture, SecondeInstanceSignaleEtMontre)
{
    test::AppliEssai essai;
    auto& m = essai.moteur();
    auto f = essai.fenetre("main");
    ASSERT_TRUE(f.cacher());
    m.sur_boucle([&] { preparation_terminee(essai.appli()); });
    essai.env().definir("LANG", "en_US.UTF-8");
    essai.env().definir("LANGUAGE", std::nullopt);
    essai.env().definir("LC_ALL", std::nullopt);
    essai.env().definir("LC_MESSAGES", std::nullopt);
    test::DossierTemporaire d;
    test::ecrire_fichier(d / "a.pages", "x");

    // A file no window takes: the report (the files are looked at on a worker thread), and
    // the main window stays hidden.
    m.sur_boucle([&] {
        seconde_instance(essai.appli(), {"brenza-desktop", "a.pages"}, d.chemin().string(), std::chrono::steady_clock::now());
    });
    for (const auto limite_attente = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         (m.dialogues().empty()) && std::chrono::steady_clock::now() < limite_attente;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto dialogues = m.dialogues();
    ASSERT_EQ(dialogues.size(), 1u);
    EXPECT_EQ(dialogues[0].titre, "ZIZUZE");
    EXPECT_EQ(dialogues[0].niveau, cadre::DemandeDialogue::Niveau::avertissement);
    EXPECT_EQ(dialogues[0].texte, "ZIZUZE can't open “a.pages”: this format isn't supported.");
    EXPECT_FALSE(m.fenetre("main")->etat.visible);

    // Nothing named: the main window comes forward; not for a login start.
    m.sur_boucle([&] {
        seconde_instance(essai.appli(), {"brenza-desktop", "--demarrage-auto"}, "/", std::chrono::steady_clock::now());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(m.fenetre("main")->etat.visible);
    m.sur_boucle([&] {
        seconde_instance(essai.appli(), {"brenza-desktop"}, "/", std::chrono::steady_clock::now());
    });
    for (const auto limite_attente = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         (!m.fenetre("main")->etat.visible) && std::chrono::steady_clock::now() < limite_attente;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(m.fenetre("main")->etat.visible);
}

TEST(Ouverture, SecondeInstanceAvantLaPreparationAttendSaFin)
{
    test::AppliEssai essai;
    auto& m = essai.moteur();
    // The listener may hand a launch over before the set-up hook has made the main window.
    m.sur_boucle([&] {
        seconde_instance(essai.appli(), {"brenza-desktop"}, "/", std::chrono::steady_clock::now());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(m.fenetre("main"));
    // The hook's end (a login start: the window is made hidden) shows it.
    m.sur_boucle([&] {
        ASSERT_TRUE(essai.fenetre("main").cacher());
        preparation_terminee(essai.appli());
    });
    for (const auto limite_attente = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         (!m.fenetre("main")->etat.visible) && std::chrono::steady_clock::now() < limite_attente;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(m.fenetre("main")->etat.visible);
}
