// Files handed to pages: the packed answer, what a picked file is, tokens and their owners,
// the pickers through the dispatcher with a dialog stand-in, the safe write with its
// backup copy, and the guarded folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "../cadre/essai.hpp"
#include "support/lancement.hpp"
#include "coquille/dossiers_appli.hpp"
#include "fichiers/copie_de_secours.hpp"
#include "fichiers/emballage.hpp"
#include "fichiers/etat.hpp"
#include "fichiers/gardes.hpp"
#include "fichiers/jetons.hpp"

using namespace zizuze;
namespace fs = std::filesystem;
using Octets = std::vector<std::uint8_t>;

namespace {

Octets octets(std::string_view s)
{
    return Octets(s.begin(), s.end());
}

test::ReglagesEssai avec_jetons()
{
    test::ReglagesEssai r;
    r.constructeur = [](cadre::Constructeur& c) { c.gerer<fichiers::Jetons>(); };
    return r;
}

// A file of `taille` bytes whose "%PDF-" begins at `position` (holes elsewhere).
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

std::uint32_t u32(const Octets& o, std::size_t i)
{
    return o[i] | (o[i + 1] << 8) | (o[i + 2] << 16) | (static_cast<std::uint32_t>(o[i + 3]) << 24);
}

struct Enregistrement {
    std::string nom, jeton;
    Octets octets;
};

std::vector<Enregistrement> deballer(const Octets& o, std::size_t debut = 0)
{
    std::vector<Enregistrement> r;
    std::size_t i = debut + 4;
    for (std::uint32_t n = u32(o, debut); n > 0; --n) {
        Enregistrement e;
        std::string* champs[] = {&e.nom, &e.jeton};
        for (auto* c : champs) {
            auto l = u32(o, i);
            c->assign(o.begin() + static_cast<long>(i + 4), o.begin() + static_cast<long>(i + 4 + l));
            i += 4 + l;
        }
        auto l = u32(o, i);
        e.octets.assign(o.begin() + static_cast<long>(i + 4), o.begin() + static_cast<long>(i + 4 + l));
        i += 4 + l;
        r.push_back(std::move(e));
    }
    EXPECT_EQ(i, o.size());
    return r;
}

std::vector<fs::path> contenu(const fs::path& dossier)
{
    std::vector<fs::path> r;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dossier, ec))
        r.push_back(e.path().filename());
    return r;
}

} // namespace

TEST(Emballage, FormatEtSignatures)
{
    EXPECT_EQ(fichiers::emballer_fichiers({}), Octets(4, 0));
    EXPECT_EQ(fichiers::emballer_fichiers({{"a", "", octets("xy")}}),
              (Octets{1, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0, 2, 0, 0, 0, 'x', 'y'}));

    struct {
        std::string debut;
        std::optional<std::string> type;
    } cas[] = {
        {"\x89PNG", "image/png"},          {"\xFF\xD8\xFF", "image/jpeg"}, {"\xFF\xD8", std::nullopt},
        {"GIF89a", "image/gif"},           {"BM", "image/bmp"},           {"B", std::nullopt},
        {"RIFF\0\0\0\0WEBPV", "image/webp"}, {"RIFF\0\0\0\0WEBP", std::nullopt},
    };
    cas[6].debut = std::string("RIFF\0\0\0\0WEBPV", 13);
    cas[7].debut = std::string("RIFF\0\0\0\0WEBP", 12);
    for (const auto& c : cas)
        EXPECT_EQ(fichiers::image_type_mime_par_contenu(octets(c.debut)), c.type) << c.debut.size();

    Octets o(1024, ' ');
    std::copy_n("%PDF-", 5, o.begin() + 1019);
    EXPECT_TRUE(fichiers::signature_pdf(o));
    std::fill(o.begin(), o.end(), ' ');
    o.resize(1030);
    std::copy_n("%PDF-", 5, o.begin() + 1020);
    EXPECT_FALSE(fichiers::signature_pdf(o));
    EXPECT_TRUE(fichiers::signature_pdf(octets("%PDF-")));
    EXPECT_FALSE(fichiers::signature_pdf(octets("%PDF")));
}

TEST(FichierChoisi, BornesEtJetons)
{
    test::AppliEssai essai(avec_jetons());
    const auto& d = essai.env().home();
    pdf_a(d / "a.pdf", 1024, 1019);
    pdf_a(d / "b.pdf", 1030, 1020);
    test::ecrire_fichier(d / "vide.png", "");
    test::ecrire_fichier(d / "j.jpg", "\xFF\xD8\xFF");
    pdf_a(d / "max.pdf", fichiers::TAILLE_MAX_CHOISI, 0);
    pdf_a(d / "trop.pdf", fichiers::TAILLE_MAX_CHOISI + 1, 0);
    auto& a = essai.appli();

    auto pdf = fichiers::lire_fichier_choisi(a, d / "a.pdf", "main");
    ASSERT_TRUE(pdf) << pdf.error();
    EXPECT_EQ(pdf->nom, "a.pdf");
    EXPECT_EQ(pdf->jeton.size(), 32u);
    EXPECT_EQ(fichiers::lire_fichier_choisi(a, d / "b.pdf", "main").error(), "ni un PDF ni une image");
    EXPECT_EQ(fichiers::lire_fichier_choisi(a, d / "vide.png", "main").error(), "taille refusée : 0 octets");
    EXPECT_TRUE(fichiers::lire_fichier_choisi(a, d, "main").error().starts_with("taille refusée : "));
    auto jpeg = fichiers::lire_fichier_choisi(a, d / "j.jpg", "main");
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->jeton, "");
    EXPECT_TRUE(fichiers::lire_fichier_choisi(a, d / "max.pdf", "main"));
    EXPECT_EQ(fichiers::lire_fichier_choisi(a, d / "trop.pdf", "main").error(), "taille refusée : 104857601 octets");

    // Two picks, two tokens, both valid, each for its owner only; a PDF window's tokens go
    // with it.
    auto second = fichiers::lire_fichier_choisi(a, d / "a.pdf", "main");
    ASSERT_TRUE(second);
    EXPECT_NE(second->jeton, pdf->jeton);
    EXPECT_EQ(fichiers::fichiers_chemin_du_jeton(a, pdf->jeton, "main"), d / "a.pdf");
    EXPECT_EQ(fichiers::fichiers_chemin_du_jeton(a, second->jeton, "main"), d / "a.pdf");
    EXPECT_FALSE(fichiers::fichiers_chemin_du_jeton(a, pdf->jeton, "pdf-1"));
    auto j = fichiers::fichiers_donner_jeton(a, d / "a.pdf", "pdf-1");
    EXPECT_FALSE(fichiers::fichiers_chemin_du_jeton(a, j, "main"));
    EXPECT_TRUE(fichiers::fichiers_chemin_du_jeton(a, j, "pdf-1"));
    fichiers::fichiers_oublier_jetons(a, "pdf-1");
    EXPECT_FALSE(fichiers::fichiers_chemin_du_jeton(a, j, "pdf-1"));
    EXPECT_TRUE(fichiers::fichiers_chemin_du_jeton(a, pdf->jeton, "main"));
}

TEST(ChoixDeFichiers, ParLAiguilleur)
{
    test::AppliEssai essai(avec_jetons());
    const auto& d = essai.env().home();
    pdf_a(d / "un.pdf", 20, 0);
    test::ecrire_fichier(d / "deux.png", "\x89PNG....");
    test::ecrire_fichier(d / "trois.png", "\x89PNG");
    fs::permissions(d / "deux.png", fs::perms::none);
    const bool racine = ::geteuid() == 0;
    std::vector<std::string> choix{(d / "un.pdf").string(), (d / "deux.png").string(),
                                   "file://" + (d / "trois.png").string(), "https://exemple.invalid/x.png"};
    bool annuler = false;
    essai.moteur().repondre_dialogues([&](const cadre::DemandeDialogue&) {
        return annuler ? cadre::ReponseDialogue{} : cadre::ReponseDialogue{true, choix};
    });
    essai.fenetre("main");
    essai.fenetre("pdf-0123456789abcdef01234567");

    auto r = essai.appeler("pdf-0123456789abcdef01234567", "choisir_fichiers", nlohmann::json::object());
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::octets) << r.erreur;
    auto liste = deballer(r.octets);
    ASSERT_EQ(liste.size(), racine ? 3u : 2u) << "the unreadable file is left out";
    EXPECT_EQ(liste.front().nom, "un.pdf");
    EXPECT_EQ(liste.back().nom, "trois.png");
    EXPECT_EQ(fichiers::fichiers_chemin_du_jeton(essai.appli(), liste.front().jeton, "pdf-0123456789abcdef01234567"),
              d / "un.pdf");
    auto dialogue = essai.moteur().dialogues().back();
    EXPECT_EQ(dialogue.filtres.size(), 2u);
    EXPECT_EQ(dialogue.filtres[0].nom, "PDF, images");
    EXPECT_TRUE(dialogue.multiple);
    EXPECT_EQ(dialogue.fenetre, "pdf-0123456789abcdef01234567");

    // From a PDF window the documents' picker is refused before any dialog.
    const auto avant = essai.moteur().dialogues().size();
    r = essai.appeler("pdf-0123456789abcdef01234567", "documents_choisir_fichiers", nlohmann::json::object());
    EXPECT_EQ(r.sorte, cadre::ReponseIpc::Sorte::erreur);
    EXPECT_EQ(essai.moteur().dialogues().size(), avant);

    r = essai.appeler("main", "documents_choisir_fichiers", nlohmann::json::object());
    ASSERT_EQ(r.sorte, cadre::ReponseIpc::Sorte::octets) << r.erreur;
    EXPECT_EQ(u32(r.octets, 0), 0u);
    EXPECT_EQ(deballer(r.octets, 4).size(), racine ? 3u : 2u);
    dialogue = essai.moteur().dialogues().back();
    ASSERT_EQ(dialogue.filtres.size(), 3u);
    EXPECT_EQ(dialogue.filtres[0].nom, "Documents");
    EXPECT_EQ(dialogue.filtres[1].nom, "PDF");
    EXPECT_EQ(dialogue.filtres[2].nom, "Word, Excel, PowerPoint");

    // Cancelled: no bytes at all, or the count and an empty list.
    annuler = true;
    r = essai.appeler("main", "choisir_fichiers", nlohmann::json::object());
    EXPECT_TRUE(r.octets.empty());
    EXPECT_EQ(r.sorte, cadre::ReponseIpc::Sorte::octets);
    r = essai.appeler("main", "documents_choisir_fichiers", nlohmann::json::object());
    EXPECT_EQ(r.octets, Octets(8, 0));
    r = essai.appeler("main", "lire_presse_papiers_images", nlohmann::json::object());
    EXPECT_EQ(r.octets, Octets(4, 0));
}

TEST(CopieDeSecours, RemplaceSansRienLaisser)
{
    test::EnvironnementIsole env;
    auto secours = fichiers::dossier_de_secours();
    ASSERT_TRUE(secours) << secours.error();
    const fs::path d = env.home() / "docs";
    fs::create_directories(d);

    // A new file: no backup.
    ASSERT_TRUE(fichiers::copie_de_secours(d / "n.txt", octets("neuf"), *secours));
    EXPECT_EQ(test::lire_fichier(d / "n.txt"), "neuf");
    EXPECT_TRUE(contenu(*secours).empty());
    // Over an existing file: only the new content is left, beside nothing.
    ASSERT_TRUE(fichiers::copie_de_secours(d / "n.txt", octets("deux"), *secours));
    EXPECT_EQ(test::lire_fichier(d / "n.txt"), "deux");
    EXPECT_EQ(contenu(d), std::vector<fs::path>{"n.txt"});
    EXPECT_TRUE(contenu(*secours).empty());
    const auto masque = ::umask(022);
    ::umask(masque);
    EXPECT_EQ(static_cast<unsigned>(fs::status(d / "n.txt").permissions()), 0666u & ~masque);

    // A link stays; the file it names gets the content.
    test::ecrire_fichier(d / "cible.txt", "cible");
    fs::create_symlink(d / "cible.txt", d / "lien.txt");
    ASSERT_TRUE(fichiers::copie_de_secours(d / "lien.txt", octets("l"), *secours));
    EXPECT_TRUE(fs::is_symlink(d / "lien.txt"));
    EXPECT_EQ(test::lire_fichier(d / "cible.txt"), "l");

    // Without a backup copy the file is not replaced, and nothing is left behind.
    fs::remove_all(*secours);
    test::ecrire_fichier(*secours, "pas un dossier");
    auto r = fichiers::copie_de_secours(d / "n.txt", octets("trois"), *secours);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("copie de secours impossible : ")) << r.error();
    EXPECT_EQ(test::lire_fichier(d / "n.txt"), "deux");
    EXPECT_EQ(contenu(d).size(), 3u);

    EXPECT_EQ(fichiers::copie_de_secours("/", octets("x"), *secours).error(), "chemin sans dossier");
    EXPECT_EQ(fichiers::copie_de_secours("n.txt", octets("x"), *secours).error(), "chemin sans dossier");
    // A refused access points at what decides it here: the owner and the permissions.
    for (int e : {EACCES, EPERM}) {
        const auto t = fichiers::texte_erreur_ecriture(e);
        EXPECT_TRUE(t.starts_with("accès refusé : ")) << t;
        EXPECT_NE(t.find("propriétaire et ses droits"), std::string::npos) << t;
        EXPECT_EQ(t.find("macOS"), std::string::npos) << t;
        EXPECT_EQ(t.find("Réglages"), std::string::npos) << t;
    }
    EXPECT_NE(fichiers::texte_erreur_ecriture(ENOSPC).find("space"), std::string::npos);
}

// A replaced file keeps its permission bits; links, relative or naming nothing yet, are
// written through.
TEST(CopieDeSecours, GardeLesDroitsEtSuitLesLiens)
{
    test::EnvironnementIsole env;
    auto secours = fichiers::dossier_de_secours();
    ASSERT_TRUE(secours) << secours.error();
    const fs::path d = env.home() / "docs";
    fs::create_directories(d / "sous");

    for (unsigned droits : {0600u, 0640u, 0755u}) {
        test::ecrire_fichier(d / "prive.txt", "ancien");
        ::chmod((d / "prive.txt").c_str(), droits);
        ASSERT_TRUE(fichiers::copie_de_secours(d / "prive.txt", octets("neuf"), *secours));
        EXPECT_EQ(static_cast<unsigned>(fs::status(d / "prive.txt").permissions()), droits) << std::oct << droits;
        EXPECT_EQ(test::lire_fichier(d / "prive.txt"), "neuf");
    }

    test::ecrire_fichier(d / "sous" / "vrai.md", "v");
    ::chmod((d / "sous" / "vrai.md").c_str(), 0600);
    fs::create_symlink("sous/vrai.md", d / "relatif.md");
    fs::create_symlink("relatif.md", d / "chaine.md");
    ASSERT_TRUE(fichiers::copie_de_secours(d / "chaine.md", octets("par la chaîne"), *secours));
    EXPECT_TRUE(fs::is_symlink(d / "chaine.md"));
    EXPECT_TRUE(fs::is_symlink(d / "relatif.md"));
    EXPECT_EQ(test::lire_fichier(d / "sous" / "vrai.md"), "par la chaîne");
    EXPECT_EQ(static_cast<unsigned>(fs::status(d / "sous" / "vrai.md").permissions()), 0600u);
    EXPECT_EQ(contenu(d / "sous"), std::vector<fs::path>{"vrai.md"});

    // A link naming nothing yet creates its file.
    fs::create_symlink("sous/plus_tard.txt", d / "pendant.txt");
    ASSERT_TRUE(fichiers::copie_de_secours(d / "pendant.txt", octets("créé"), *secours));
    EXPECT_TRUE(fs::is_symlink(d / "pendant.txt"));
    EXPECT_EQ(test::lire_fichier(d / "sous" / "plus_tard.txt"), "créé");
    EXPECT_TRUE(contenu(*secours).empty());

    // A backup folder that is a link, or too open, is not used.
    fs::remove_all(*secours);
    fs::create_directories(env.home() / "ailleurs");
    fs::create_symlink(env.home() / "ailleurs", *secours);
    EXPECT_FALSE(fichiers::dossier_de_secours());
}

// The rename over a file that cannot be replaced (a mount point here, in a namespace of the
// test's own) fails: the file keeps its content, and neither the temporary file nor the
// backup copy is left.
TEST(CopieDeSecours, RenommageRefuseLaisseLOriginal)
{
    test::EnvironnementIsole env;
    auto secours = fichiers::dossier_de_secours();
    ASSERT_TRUE(secours) << secours.error();
    const fs::path d = env.home() / "docs";
    fs::create_directories(d);
    test::ecrire_fichier(d / "monte.txt", "original");
    test::ecrire_fichier(env.home() / "dessous.txt", "dessous");

    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t enfant = ::fork();
    ASSERT_GE(enfant, 0);
    if (enfant == 0) {
        auto ecrire = [](const char* f, const std::string& t) {
            FILE* x = std::fopen(f, "w");
            if (!x)
                return false;
            bool ok = std::fputs(t.c_str(), x) >= 0;
            return std::fclose(x) == 0 && ok;
        };
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit(77);
        if (!ecrire("/proc/self/setgroups", "deny") || !ecrire("/proc/self/uid_map", fmt::format("{0} {0} 1", uid)) ||
            !ecrire("/proc/self/gid_map", fmt::format("{0} {0} 1", gid)))
            ::_exit(77);
        if (::mount((env.home() / "dessous.txt").c_str(), (d / "monte.txt").c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(77);
        const std::string vu = test::lire_fichier(d / "monte.txt");
        auto r = fichiers::copie_de_secours(d / "monte.txt", octets("nouveau"), *secours);
        int code = 0;
        if (r)
            code = 1;
        else if (r.error() != fichiers::texte_erreur_ecriture(EBUSY))
            code = 2;
        else if (test::lire_fichier(d / "monte.txt") != vu)
            code = 3;
        else if (!contenu(*secours).empty())
            code = 4;
        else if (contenu(d).size() != 1)
            code = 5;
        ::_exit(code);
    }
    int statut = 0;
    ASSERT_EQ(::waitpid(enfant, &statut, 0), enfant);
    ASSERT_TRUE(WIFEXITED(statut));
    if (WEXITSTATUS(statut) == 77)
        GTEST_SKIP() << "pas d'espace de noms utilisateur ici";
    EXPECT_EQ(WEXITSTATUS(statut), 0);
    EXPECT_EQ(test::lire_fichier(d / "monte.txt"), "original");
}

// The backup folder is on disk in the user's cache folder, private and ours: a runtime
// folder too small for the old file does not stop a replacement.
TEST(CopieDeSecours, DossierPriveSurDisqueMemeAvecUnDossierDExecutionPlein)
{
    test::EnvironnementIsole env;
    const fs::path execution = std::getenv("XDG_RUNTIME_DIR");
    fs::create_directories(execution);
    ::chmod(execution.c_str(), 0700);
    auto secours = fichiers::dossier_de_secours();
    ASSERT_TRUE(secours) << secours.error();
    EXPECT_EQ(*secours, env.home() / ".cache" / "zizuze-secours");
    struct stat st{};
    ASSERT_EQ(::lstat(secours->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    const fs::path d = env.home() / "docs";
    fs::create_directories(d);
    const std::string ancien(1 << 20, 'a');
    test::ecrire_fichier(d / "gros.txt", ancien);

    const pid_t enfant = ::fork();
    ASSERT_GE(enfant, 0);
    if (enfant == 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        auto ecrire = [](const char* f, const std::string& t) {
            FILE* x = std::fopen(f, "w");
            if (!x)
                return false;
            bool ok = std::fputs(t.c_str(), x) >= 0;
            return std::fclose(x) == 0 && ok;
        };
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit(77);
        if (!ecrire("/proc/self/setgroups", "deny") || !ecrire("/proc/self/uid_map", fmt::format("{0} {0} 1", uid)) ||
            !ecrire("/proc/self/gid_map", fmt::format("{0} {0} 1", gid)))
            ::_exit(77);
        // A runtime folder of 64 KiB, as small next to the document as a RAM disk can be.
        if (::mount("tmpfs", execution.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
            ::_exit(77);
        auto s = fichiers::dossier_de_secours();
        if (!s)
            ::_exit(1);
        auto r = fichiers::copie_de_secours(d / "gros.txt", octets(std::string(1 << 20, 'b')), *s);
        if (!r) {
            std::fprintf(stderr, "%s\n", r.error().c_str());
            ::_exit(2);
        }
        ::_exit(test::lire_fichier(d / "gros.txt") == std::string(1 << 20, 'b') ? 0 : 3);
    }
    int statut = 0;
    ASSERT_EQ(::waitpid(enfant, &statut, 0), enfant);
    ASSERT_TRUE(WIFEXITED(statut));
    if (WEXITSTATUS(statut) == 77)
        GTEST_SKIP() << "pas d'espace de noms utilisateur ici";
    EXPECT_EQ(WEXITSTATUS(statut), 0);

    // Somebody else's folder or a link in its place is refused.
    fs::remove_all(*secours);
    fs::create_directories(env.home() / "ailleurs");
    fs::create_directory_symlink(env.home() / "ailleurs", *secours);
    EXPECT_FALSE(fichiers::dossier_de_secours());
}

// Temporary copies that killed saves left beside a document go with its next save: only that
// document's, only regular files, only those no process holds open.
TEST(CopieDeSecours, LaSauvegardeSuivanteRetireLesCopiesTemporairesPerimees)
{
    test::EnvironnementIsole env;
    auto secours = fichiers::dossier_de_secours();
    ASSERT_TRUE(secours) << secours.error();
    const fs::path d = env.home() / "docs";
    fs::create_directories(d);
    test::ecrire_fichier(d / "cible.txt", "ancien");
    test::ecrire_fichier(d / "ailleurs.txt", "x");
    struct Cas {
        const char* nom;
        bool reste;
    };
    const Cas cas[] = {
        {".~cible.txt.Ab3xZ9.zizuze", false},
        {".~cible.txt.000000.zizuze", false},
        {".~cible.txt.ouvert.zizuze", true},   // held open by another process
        {".~autre.txt.Ab3xZ9.zizuze", true},   // another document's
        {".~cible.txt.Ab3xZ.zizuze", true},    // not the drawn six characters
        {".~cible.txt.Ab3xZ9.zizuze~", true},
        {"cible.txt.Ab3xZ9.zizuze", true},
        {".~cible.txt.lien00.zizuze", true},   // a link, never followed nor removed
        {".~cible.txt.dossie.zizuze", true},   // a folder
    };
    for (const auto& c : cas) {
        if (std::string_view(c.nom).find("lien00") != std::string_view::npos)
            fs::create_symlink(d / "ailleurs.txt", d / c.nom);
        else if (std::string_view(c.nom).find("dossie") != std::string_view::npos)
            fs::create_directory(d / c.nom);
        else
            test::ecrire_fichier(d / c.nom, "moitié");
    }
    // Another process holds one open, as a save under way would.
    int tube[2];
    ASSERT_EQ(::pipe(tube), 0);
    const pid_t enfant = ::fork();
    ASSERT_GE(enfant, 0);
    if (enfant == 0) {
        const int fd = ::open((d / ".~cible.txt.ouvert.zizuze").c_str(), O_RDONLY);
        ::close(tube[1]);
        char c;
        (void)!::read(tube[0], &c, 1);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    ::close(tube[0]);
    ASSERT_TRUE(test::attendre([&] {
        const std::string dossier = "/proc/" + std::to_string(enfant) + "/fd";
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dossier, ec)) {
            std::error_code ec2;
            if (fs::read_symlink(e.path(), ec2).filename() == ".~cible.txt.ouvert.zizuze")
                return true;
        }
        return false;
    }, std::chrono::seconds(30)));

    const auto r = fichiers::copie_de_secours(d / "cible.txt", octets("neuf"), *secours);
    ::close(tube[1]);
    int statut = 0;
    ::waitpid(enfant, &statut, 0);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(test::lire_fichier(d / "cible.txt"), "neuf");
    for (const auto& c : cas) {
        std::error_code ec;
        EXPECT_EQ(fs::exists(fs::symlink_status(d / c.nom, ec)), c.reste) << c.nom;
    }
    EXPECT_EQ(test::lire_fichier(d / "ailleurs.txt"), "x");
}

TEST(Gardes, DossiersEtEtatEcriture)
{
    test::EnvironnementIsole env;
    env.definir("TEMP", std::nullopt);
    env.definir("TMP", std::nullopt);
    fs::path mail = env.home() / "Library/Mail Downloads";
    fs::create_directories(mail / "X1");
    test::ecrire_fichier(mail / "X1/pj.pdf", "x");
    EXPECT_TRUE(fichiers::dans_dossier_garde(mail / "X1/pj.pdf"));
    EXPECT_EQ(fichiers::etat_ecriture(mail / "X1/pj.pdf"), fichiers::EtatEcriture::garde);
    EXPECT_TRUE(fichiers::dans_dossier_garde(mail));
    EXPECT_EQ(fichiers::etat_ecriture(mail), fichiers::EtatEcriture::libre);
    // Missing last parts are judged by the nearest existing folder.
    EXPECT_TRUE(fichiers::dans_dossier_garde(mail / "X1/neuf/plus/loin.txt"));
    // Case only widens a refusal.
    fs::path autre_casse = env.home() / "Library/MAIL Downloads";
    EXPECT_EQ(fichiers::etat_ecriture(autre_casse / "pj.pdf"), fichiers::EtatEcriture::garde);

    fs::path docs = env.home() / "Documents";
    fs::create_directories(docs);
    test::ecrire_fichier(docs / "lu.txt", "x");
    fs::permissions(docs / "lu.txt", fs::perms::owner_read);
    EXPECT_EQ(fichiers::etat_ecriture(docs / "lu.txt"), fichiers::EtatEcriture::lecture_seule);
    EXPECT_EQ(fichiers::etat_ecriture(docs / "absent.txt"), fichiers::EtatEcriture::libre);
    EXPECT_FALSE(fichiers::dans_dossier_garde(docs / "lu.txt"));

    // A temporary folder that is the home folder is ignored; one with too few parts too.
    env.definir("TMPDIR", env.home().string());
    EXPECT_FALSE(fichiers::dans_dossier_garde(docs / "lu.txt"));
    env.definir("TMP", "/tmp");
    EXPECT_FALSE(fichiers::dossier_garde_utilisable("/tmp"));
    env.definir("TMPDIR", env.temporaire().string());
    env.definir("HOME", std::nullopt);
    EXPECT_FALSE(fichiers::dans_dossier_garde(mail / "X1/pj.pdf"));
}
