// Image windows on the headless backend, through the command dispatcher with real labels:
// pictures recognised by extension and content, the blank canvas, windows opened once per
// file, writes in place and copies beside the file, HEIC photos made by heif-enc turned into
// JPEG, and the neighbouring pictures in digit-aware order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"
#include "appli/sortes_documents.hpp"
#include "hors_ligne/etat.hpp"
#include "image/etat.hpp"
#include "image/fenetres_image.hpp"
#include "image/fichiers_image.hpp"
#include "image/noms_image.hpp"
#include "image/voisines.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
namespace fs = std::filesystem;
using json = nlohmann::json;
using Octets = std::vector<std::uint8_t>;
using Sorte = cadre::ReponseIpc::Sorte;

namespace {

const std::string PNG_SIG = "\x89PNG\r\n\x1a\n";

Octets octets(std::string_view s)
{
    return Octets(s.begin(), s.end());
}

void ecrire(const fs::path& p, std::string_view contenu)
{
    fs::create_directories(p.parent_path());
    test::ecrire_fichier(p, contenu);
}

std::string lire(const fs::path& p)
{
    return test::lire_fichier(p);
}

// A real picture made by ffmpeg (PNG or JPEG by the name's extension).
std::string image_reelle(const fs::path& p)
{
    fs::create_directories(p.parent_path());
    auto r = test::executer({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48",
                             "-frames:v", "1", "-update", "1", p.string()});
    EXPECT_EQ(r.code, 0) << r.erreurs;
    return lire(p);
}

// The last reachability probe of the site, as if it had just answered.
void sonde_recente(const cadre::Application& appli, bool joignable)
{
    *appli.etat<hors_ligne::HorsLigne>()->derniere_sonde.verrouiller() =
        hors_ligne::Sonde{std::chrono::steady_clock::now(), joignable};
}

test::ReglagesEssai reglages()
{
    appli::brancher_sortes_documents(); // the document kinds, as the program describes them at start
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) { c.gerer<image::FichiersImage>().gerer<hors_ligne::HorsLigne>(); };
    return r;
}

struct Essai {
    test::AppliEssai e{reglages()};
    fs::path dossier = e.env().home() / "Images";

    Essai() { e.env().definir("BRENZA_URL", std::string(test::SITE_ESSAI)); }

    cadre::ReponseIpc appeler(const std::string& label, const std::string& commande, coquille::CorpsIpc corps,
                              coquille::EntetesIpc entetes = {})
    {
        cadre::RequeteIpc r;
        r.commande = commande;
        r.fenetre = label;
        r.webview = label;
        r.origine = test::AppliEssai::site("/image");
        r.corps = std::move(corps);
        r.entetes = std::move(entetes);
        return e.moteur().invoquer(std::move(r)).get();
    }

    // Opens the picture's window as a handed file does; the window's label.
    std::string ouvrir(const fs::path& p)
    {
        auto l = image::image_ouvrir_pour_fichier(e.appli(), p, "");
        EXPECT_TRUE(l) << (l ? "" : l.error());
        return l.value_or("");
    }

    std::string erreur(const std::string& label, const std::string& commande, coquille::CorpsIpc corps = json::object(),
                       coquille::EntetesIpc entetes = {})
    {
        auto r = appeler(label, commande, std::move(corps), std::move(entetes));
        return r.sorte == Sorte::erreur ? r.erreur : "(pas d'erreur)";
    }

    std::string copie(const std::string& label, const Octets& o, coquille::EntetesIpc entetes)
    {
        auto r = appeler(label, "image_enregistrer_copie_pc", o, std::move(entetes));
        if (r.sorte == Sorte::erreur)
            return "erreur : " + r.erreur;
        return r.valeur.get<std::string>();
    }

    std::string titre(const std::string& label)
    {
        auto f = e.moteur().fenetre(label);
        return f ? f->etat.titre : "";
    }
};

} // namespace

TEST(ImageContenu, SortesExtensionsEtToile)
{
    struct Cas {
        std::string octets;
        std::optional<std::string_view> sorte;
    } cas[] = {
        {"\xFF\xD8\xFF", "jpeg"},
        {PNG_SIG, "png"},
        {std::string("RIFF\0\0\0\0WEBPV", 13), "webp"},
        {std::string("RIFF\0\0\0\0WEBP", 12), std::nullopt}, // too short
        {"GIF89a", "gif"},
        {"BM" + std::string(25, '\0'), "bmp"},
        {"BM" + std::string(24, '\0'), std::nullopt},
        {std::string("II*\0", 4), "tiff"},
        {std::string("\0\0\0\x18" "ftypmif1\0", 13), "heic"},
        {std::string("\0\0\0\x18" "ftypavis\0", 13), "avif"},
        {std::string("\0\0\0\x18" "ftypisom\0", 13), std::nullopt},
        {"texte", std::nullopt},
    };
    for (const auto& c : cas)
        EXPECT_EQ(image::image_sorte_par_contenu(octets(c.octets)), c.sorte) << c.octets;
    EXPECT_TRUE(image::image_contenu_conforme("heif", octets(std::string("\0\0\0\x18" "ftypheic\0", 13))));
    EXPECT_TRUE(image::image_contenu_conforme("tif", octets(std::string("MM\0*", 4))));
    EXPECT_FALSE(image::image_contenu_conforme("jpg", octets(PNG_SIG)));
    EXPECT_EQ(image::image_extension_reconnue("/a/PHOTO.JPG"), "jpg");
    EXPECT_EQ(image::image_extension_reconnue("/a/b.svg"), std::nullopt);
    EXPECT_EQ(image::image_extension_reconnue("/a/.png"), std::nullopt);

    test::DossierTemporaire d;
    ecrire(d / "new.bmp", "");
    auto toile = image::image_lire_fichier(d / "new.bmp");
    ASSERT_TRUE(toile);
    ASSERT_EQ(toile->size(), 2764854u);
    EXPECT_EQ(Octets(toile->begin() + 2, toile->begin() + 6), (Octets{0x36, 0x30, 0x2A, 0x00}));
    EXPECT_EQ(toile->back(), 0xFF);
    EXPECT_TRUE(fs::is_empty(d / "new.bmp")) << "the empty file is left as it is";

    ecrire(d / "new.png", "");
    ecrire(d / "photo.jpg", PNG_SIG + "reste");
    ecrire(d / "texte.jpg", "bonjour");
    ecrire(d / "dessin.svg", "<svg/>");
    fs::create_directories(d / "dossier.png");
    EXPECT_EQ(image::image_lire_fichier(d / "new.png").error(), "taille refusée : 0 octets");
    EXPECT_TRUE(image::image_lire_fichier(d / "photo.jpg")) << "the kind need not match the extension";
    EXPECT_EQ(image::image_lire_fichier(d / "texte.jpg").error(), "le contenu n'est pas une image (jpg)");
    EXPECT_EQ(image::image_lire_fichier(d / "dessin.svg").error(), "format non pris en charge");
    EXPECT_EQ(image::image_lire_fichier(d / "absent.svg").error(), "format non pris en charge");
    EXPECT_TRUE(image::image_lire_fichier(d / "dossier.png").error().starts_with("taille refusée : "));

    // The size limit at its edge (sparse files).
    for (std::uint64_t taille : {104857600ull, 104857601ull}) {
        fs::path p = d / ("grande-" + std::to_string(taille) + ".png");
        ecrire(p, PNG_SIG);
        fs::resize_file(p, taille);
        auto r = image::image_lire_fichier(p);
        if (taille == 104857600ull)
            EXPECT_TRUE(r && r->size() == taille);
        else
            EXPECT_EQ(r.error(), "taille refusée : 104857601 octets");
    }
}

TEST(ImageOrdre, NaturelParNom)
{
    struct Cas {
        const char* a;
        const char* b;
    } avant[] = {
        {"img1.jpg", "img2.jpg"}, {"img2.jpg", "img10.jpg"}, {"Photo 2.jpg", "photo 10.JPG"},
        {"a2.png", "a02.png"},    {"a.png", "a1.png"},       {"a1.png", "a_1.png"},
        {"/x/b/img9.png", "/a/img10.png"},
    };
    for (const auto& c : avant) {
        EXPECT_TRUE(image::ordre_naturel(c.a, c.b)) << c.a << " < " << c.b;
        EXPECT_FALSE(image::ordre_naturel(c.b, c.a)) << c.b << " !< " << c.a;
    }
    EXPECT_FALSE(image::ordre_naturel("A.png", "a.png"));
    EXPECT_FALSE(image::ordre_naturel("a.png", "A.png"));
}

TEST(ImageFenetres, UneFenetreParFichierEtAppelants)
{
    Essai t;
    image_reelle(t.dossier / "vue.png");
    // The site answered just now: a probe counts for a few seconds only, which making the
    // picture may take on a loaded machine.
    sonde_recente(t.e.appli(), true);
    std::string label = t.ouvrir(t.dossier / "vue.png");
    ASSERT_TRUE(label.starts_with("image-") && label.size() == 30) << label;
    auto f = t.e.moteur().fenetre(label);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->description.url_complete, std::string(test::SITE_ESSAI) + "/image?f=" + label.substr(6));
    EXPECT_EQ(t.titre(label), "vue.png — ZIZUZE");

    // The same file by another path: the same window, one entry.
    fs::create_directories(t.dossier / "sous");
    EXPECT_EQ(t.ouvrir(t.dossier / "sous" / ".." / "vue.png"), label);
    EXPECT_EQ(t.e.appli().etat<image::FichiersImage>()->fenetres.verrouiller()->size(), 1u);

    auto nom = image::image_ouvrir_pour_fichier(t.e.appli(), t.dossier / "absent.png", "");
    EXPECT_FALSE(nom);

    t.e.fenetre("main");
    t.e.fenetre("pdf-abc");
    const std::string id(24, 'a');
    // Other windows are already refused by the access check.
    EXPECT_EQ(t.appeler("pdf-abc", "image_ouvrir_fenetre", json{{"id", id}, {"titre", "x"}}).sorte, Sorte::erreur);
    EXPECT_EQ(t.erreur("main", "image_ouvrir_fenetre", json{{"id", id.substr(1)}, {"titre", "x"}}),
              "identifiant refusé");
    EXPECT_EQ(t.appeler(label, "image_ouvrir_fenetre", json{{"id", id}, {"titre", "Site"}}).sorte, Sorte::valeur);
    EXPECT_TRUE(test::attendre([&] { return t.e.moteur().fenetre("image-" + id).has_value(); },
                               std::chrono::seconds(10)));
    EXPECT_EQ(t.e.moteur().fenetre("image-" + id)->description.url_complete,
              std::string(test::SITE_ESSAI) + "/image?d=" + id);
    EXPECT_EQ(t.erreur("main", "image_reglage_par_defaut"), "non disponible sur ce système");
    EXPECT_EQ(t.appeler("main", "image_prendre_fichier_pc", json::object()).sorte, Sorte::erreur);
    EXPECT_EQ(t.erreur("image-" + id, "image_prendre_fichier_pc"), "aucune image du PC pour cette fenêtre");

    // Closed from its page: the window and its binding go.
    EXPECT_EQ(t.appeler(label, "image_fermer", json::object()).sorte, Sorte::valeur);
    EXPECT_TRUE(test::attendre([&] { return !t.e.moteur().fenetre(label); }, std::chrono::seconds(10)));
    EXPECT_TRUE(test::attendre(
        [&] { return t.e.appli().etat<image::FichiersImage>()->fenetres.verrouiller()->empty(); },
        std::chrono::seconds(10)));

    // Without the site: the offline editor's picture view, which reads the window's own file.
    sonde_recente(t.e.appli(), false);
    std::string hors = t.ouvrir(t.dossier / "vue.png");
    auto h = t.e.moteur().fenetre(hors);
    ASSERT_TRUE(h) << hors;
    EXPECT_EQ(h->description.url_complete,
              "zizuze-appli://localhost/hors-ligne/editeur.html?sorte=image&f=" + hors.substr(6));
    auto pris = t.e.appeler(hors, "image_prendre_fichier_pc", json::object(), test::AppliEssai::propre());
    EXPECT_EQ(pris.sorte, Sorte::octets);
}

TEST(ImageCommandes, PrendreEtEnregistrerEnPlace)
{
    Essai t;
    std::string jpeg = image_reelle(t.dossier / "photo.jpg");
    std::string png = image_reelle(t.dossier / "autre.png");
    std::string label = t.ouvrir(t.dossier / "photo.jpg");

    auto r = t.appeler(label, "image_prendre_fichier_pc", json::object());
    ASSERT_EQ(r.sorte, Sorte::octets) << r.erreur;
    ASSERT_GE(r.octets.size(), 4u + 9u);
    EXPECT_EQ(Octets(r.octets.begin(), r.octets.begin() + 4), (Octets{9, 0, 0, 0}));
    EXPECT_EQ(std::string(r.octets.begin() + 4, r.octets.begin() + 13), "photo.jpg");
    EXPECT_EQ(std::string(r.octets.begin() + 13, r.octets.end()), jpeg);

    EXPECT_EQ(t.erreur(label, "image_enregistrer_fichier_pc", octets(png)),
              "le contenu ne correspond pas à l'extension du fichier");
    EXPECT_EQ(t.erreur(label, "image_enregistrer_fichier_pc", Octets{}), "taille refusée");
    std::string nouveau = jpeg + "fin";
    EXPECT_EQ(t.appeler(label, "image_enregistrer_fichier_pc", octets(nouveau)).sorte, Sorte::valeur);
    EXPECT_EQ(lire(t.dossier / "photo.jpg"), nouveau);
    std::size_t n = 0;
    for (const auto& x : fs::directory_iterator(t.dossier)) {
        (void)x;
        ++n;
    }
    EXPECT_EQ(n, 2u) << "no temporary file left beside it";

    // Formats not written over in place, their file untouched.
    for (std::string ext : {"gif", "tif", "tiff", "heic", "heif"}) {
        fs::path p = t.dossier / ("f." + ext);
        std::string contenu = ext == "gif"  ? "GIF89a......"
                              : ext[0] == 't' ? std::string("II*\0....", 8)
                                              : std::string("\0\0\0\x18" "ftypheic\0\0\0\0", 16);
        ecrire(p, contenu);
        std::string l = t.ouvrir(p);
        EXPECT_EQ(t.erreur(l, "image_enregistrer_fichier_pc", octets(contenu)),
                  "le format " + ext + " ne se réécrit pas : enregistre une copie");
        EXPECT_EQ(lire(p), contenu);
    }
    // A new picture: the empty bitmap reads as the canvas and takes the edited canvas.
    ecrire(t.dossier / "vierge.bmp", "");
    std::string vierge = t.ouvrir(t.dossier / "vierge.bmp");
    auto toile = t.appeler(vierge, "image_prendre_fichier_pc", json::object());
    ASSERT_EQ(toile.sorte, Sorte::octets);
    EXPECT_EQ(toile.octets.size(), 4u + 10u + 2764854u);
    Octets canevas(toile.octets.begin() + 14, toile.octets.end());
    EXPECT_EQ(t.appeler(vierge, "image_enregistrer_fichier_pc", canevas).sorte, Sorte::valeur);
    EXPECT_EQ(fs::file_size(t.dossier / "vierge.bmp"), 2764854u);
}

TEST(ImageCommandes, CopiesNommeesAPart)
{
    Essai t;
    std::string jpeg = image_reelle(t.dossier / "x.jpg");
    std::string png = image_reelle(t.dossier / "x.png");
    ecrire(t.dossier / "vacances.heic", std::string("\0\0\0\x18" "ftypheic\0\0\0\0", 16));
    std::string label = t.ouvrir(t.dossier / "vacances.heic");
    coquille::EntetesIpc jpg{{"X-Brenza-Extension", "JPG"}, {"x-brenza-suffixe", "modifi%C3%A9e"}};

    EXPECT_EQ(t.copie(label, octets(jpeg), jpg), "vacances (modifiée).jpg");
    EXPECT_EQ(t.copie(label, octets(jpeg), jpg), "vacances (modifiée 2).jpg");
    EXPECT_EQ(lire(t.dossier / "vacances (modifiée 2).jpg"), jpeg);
    // A copy made from a copy is named after the original.
    std::string copie = t.ouvrir(t.dossier / "vacances (modifiée 2).jpg");
    EXPECT_EQ(t.copie(copie, octets(jpeg), jpg), "vacances (modifiée 3).jpg");

    struct Cas {
        coquille::EntetesIpc entetes;
        std::string attendu;
    } cas[] = {
        {{{"x-brenza-extension", "JPEG"}}, "erreur : format de copie refusé : jpeg"},
        {{{"x-brenza-extension", ".jpg"}}, "erreur : format de copie refusé : .jpg"},
        {{{"x-brenza-extension", "png"}}, "erreur : format de copie refusé : png"}, // JPEG bytes
        {{}, "erreur : format de copie refusé : "},
        {{{"x-brenza-extension", "jpg"}, {"x-brenza-suffixe", "a%2Fb%3Ac"}}, "vacances (abc).jpg"},
        {{{"x-brenza-extension", "jpg"}, {"x-brenza-suffixe", "%21%21%3F"}}, "vacances (modifiée 4).jpg"},
        {{{"x-brenza-extension", "jpg"}, {"x-brenza-suffixe", "caf\xC3\xA9"}}, "vacances (modifiée 5).jpg"},
        {{{"x-brenza-extension", "jpg"}, {"x-brenza-suffixe", std::string(40, 'z')}},
         "vacances (" + std::string(24, 'z') + ").jpg"},
        {{{"x-brenza-extension", "jpg"}, {"x-brenza-suffixe", "1280%C3%97720"}}, "vacances (1280×720).jpg"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(t.copie(label, octets(jpeg), c.entetes), c.attendu);
    EXPECT_EQ(t.copie(label, Octets{}, jpg), "erreur : taille refusée");
    EXPECT_EQ(t.copie(label, octets(png), {{"x-brenza-extension", "png"}}), "vacances (modifiée).png");

    // A name taken by a folder or a dangling link is passed over, never replaced.
    fs::create_directories(t.dossier / "x (modifiée).jpg");
    fs::create_symlink(t.dossier / "rien", t.dossier / "x (modifiée 2).jpg");
    std::string x = t.ouvrir(t.dossier / "x.jpg");
    EXPECT_EQ(t.copie(x, octets(jpeg), jpg), "x (modifiée 3).jpg");
    EXPECT_FALSE(fs::exists(t.dossier / "rien"));
    EXPECT_EQ(lire(t.dossier / "vacances.heic").size(), 16u) << "the window's own file is never touched";
}

TEST(ImageCommandes, HeicEnJpeg)
{
    if (!test::outil_present("heif-enc"))
        GTEST_SKIP() << "heif-enc absent";
    Essai t;
    image_reelle(t.dossier / "source.png");
    auto r = test::executer({"heif-enc", "-q", "60", (t.dossier / "source.png").string(), "-o",
                             (t.dossier / "photo.heic").string()});
    ASSERT_EQ(r.code, 0) << r.erreurs;
    // HEIC content under a .jpg name: the content decides.
    fs::copy_file(t.dossier / "photo.heic", t.dossier / "deguisee.jpg");
    for (const char* nom : {"photo.heic", "deguisee.jpg"}) {
        std::string label = t.ouvrir(t.dossier / nom);
        auto j = t.appeler(label, "image_heic_en_jpeg", json::object());
        ASSERT_EQ(j.sorte, Sorte::octets) << j.erreur;
        ASSERT_GT(j.octets.size(), 100u);
        EXPECT_EQ(Octets(j.octets.begin(), j.octets.begin() + 3), (Octets{0xFF, 0xD8, 0xFF})) << nom;
        // The JPEG decodes back to the picture's size.
        test::ecrire_fichier(t.dossier / "sortie.jpg", std::string(j.octets.begin(), j.octets.end()));
        auto sonde = test::executer({"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of",
                                     "csv=p=0", (t.dossier / "sortie.jpg").string()});
        EXPECT_EQ(sonde.sortie, "64,48\n") << nom;
    }
    // Nothing went through the temporary folder.
    EXPECT_TRUE(fs::is_empty(t.e.env().temporaire()) ||
                std::none_of(fs::directory_iterator(t.e.env().temporaire()), fs::directory_iterator(),
                             [](const auto& x) { return x.path().filename().string().starts_with("zizuze-heic"); }));

    // An AVIF named .heic is read, then refused; a PNG too.
    auto avif = test::executer({"heif-enc", "-A", "-q", "60", (t.dossier / "source.png").string(), "-o",
                                (t.dossier / "a.avif").string()});
    if (avif.code == 0) {
        fs::copy_file(t.dossier / "a.avif", t.dossier / "avif.heic");
        EXPECT_EQ(t.erreur(t.ouvrir(t.dossier / "avif.heic"), "image_heic_en_jpeg"), "ce n'est pas une photo HEIC");
    }
    EXPECT_EQ(t.erreur(t.ouvrir(t.dossier / "source.png"), "image_heic_en_jpeg"), "ce n'est pas une photo HEIC");
    // A damaged HEIC fails with a cause, never as success.
    ecrire(t.dossier / "casse.heic", std::string("\0\0\0\x18" "ftypheic\0\0\0\0", 16) + std::string(64, 'x'));
    auto casse = t.erreur(t.ouvrir(t.dossier / "casse.heic"), "image_heic_en_jpeg");
    EXPECT_TRUE(casse.starts_with("HEIC illisible : ")) << casse;
}

TEST(ImageVoisines, OrdreBouclesEtRebinding)
{
    Essai t;
    std::string png = image_reelle(t.dossier / "modele.png");
    fs::remove(t.dossier / "modele.png");
    for (const char* nom : {"img10.jpg", "img2.jpg", "img1.jpg"})
        ecrire(t.dossier / nom, png);
    ecrire(t.dossier / "notes.txt", "x");
    fs::create_directories(t.dossier / "x.jpg");
    fs::create_symlink(t.dossier / "absent.png", t.dossier / "y.png");
    std::string label = t.ouvrir(t.dossier / "img10.jpg");

    auto voisine = [&](int sens) {
        auto r = t.appeler(label, "image_voisine", json{{"sens", sens}});
        EXPECT_EQ(r.sorte, Sorte::valeur) << r.erreur;
        return r.valeur;
    };
    EXPECT_EQ(voisine(0), (json{{"nom", "img10.jpg"}, {"position", 3}, {"total", 3}}));
    EXPECT_EQ(voisine(1), (json{{"nom", "img1.jpg"}, {"position", 1}, {"total", 3}}));
    EXPECT_EQ(t.titre(label), "img1.jpg — ZIZUZE");
    // The window's commands follow the new binding.
    auto pris = t.appeler(label, "image_prendre_fichier_pc", json::object());
    EXPECT_EQ(std::string(pris.octets.begin() + 4, pris.octets.begin() + 12), "img1.jpg");
    EXPECT_EQ(voisine(-1), (json{{"nom", "img10.jpg"}, {"position", 3}, {"total", 3}}));
    EXPECT_EQ(voisine(-7), (json{{"nom", "img2.jpg"}, {"position", 2}, {"total", 3}}));
    EXPECT_EQ(voisine(5), (json{{"nom", "img10.jpg"}, {"position", 3}, {"total", 3}}));

    // A link to a picture counts.
    fs::create_symlink(t.dossier / "img1.jpg", t.dossier / "lien.jpg");
    EXPECT_EQ(voisine(0)["total"], 4);
    // The window's file gone: position 0, the old name, the binding kept.
    fs::remove(t.dossier / "img10.jpg");
    EXPECT_EQ(voisine(1), (json{{"nom", "img10.jpg"}, {"position", 0}, {"total", 3}}));

    // Alone in its folder.
    ecrire(t.e.env().home() / "Seule" / "une.png", png);
    std::string seule = t.ouvrir(t.e.env().home() / "Seule" / "une.png");
    EXPECT_EQ(t.appeler(seule, "image_voisine", json{{"sens", -1}}).valeur,
              (json{{"nom", "une.png"}, {"position", 1}, {"total", 1}}));
    t.e.fenetre("main");
    EXPECT_EQ(t.appeler("main", "image_voisine", json{{"sens", 1}}).sorte, Sorte::erreur);
}
