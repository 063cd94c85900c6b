// The guard's path rules, safe names and hidden entries, as tables over the functions both
// services use.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <fstream>

#include "dossiers_gardes/garde.hpp"
#include "dossiers_gardes/noms.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::dossiers_gardes;

namespace {

void poser(const fs::path& p, std::string_view contenu)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contenu;
}

std::string resultat(const Resultat<fs::path>& r)
{
    return r ? std::string("ok") : std::string(code_erreur(r.error()));
}

} // namespace

TEST(Garde, CheminsRelatifsSousLePartage)
{
    test::DossierTemporaire d;
    const fs::path racine = d / "partage";
    poser(racine / "a/b.txt", "b");
    poser(racine / ".cache/x", "x");
    // A Latin-1 name, as older systems wrote them.
    poser(racine / std::string("caf\xE9"), "latin");
    // Bytes another system would read as separators or refuse are parts of names here.
    for (const char* nom : {"a:b", "a\\b", "saut\nde ligne", "tab\t\x01"})
        poser(racine / nom, nom);
    poser(d / "dehors.txt", "dehors");
    fs::create_directories(d / "ailleurs");
    fs::create_symlink(d / "ailleurs", racine / "lien");
    const std::vector<fs::path> interdits{fs::canonical(racine / "a")};
    struct Cas {
        fs::path rel;
        std::string attendu;
    };
    const std::vector<fs::path> aucun;
    const Cas cas[] = {
        {"", "ok"}, {"../dehors.txt", "interdit"}, {"/etc/passwd", "interdit"}, {".cache/x", "interdit"},
        {"lien", "interdit"}, {"lien/x", "interdit"}, {"absent", "introuvable"}, {"a/../a", "interdit"},
        {std::string("caf\xE9"), "ok"}, {"a:b", "ok"}, {"a\\b", "ok"}, {"saut\nde ligne", "ok"}, {"tab\t\x01", "ok"},
        {"./a/b.txt", "interdit"}, {"a/./b.txt", "interdit"}, {"a//b.txt", "interdit"}, {"a/", "interdit"},
    };
    for (const auto& c : cas)
        EXPECT_EQ(resultat(resoudre_chemin_relatif(racine, c.rel, aucun)), c.attendu) << c.rel;
    // A folder of the deny list inside the share stays out of reach.
    EXPECT_EQ(resultat(resoudre_chemin_relatif(racine, "a/b.txt", interdits)), "interdit");
    EXPECT_TRUE(chemin_dans("/home/ana/Documents/x", "/home/ana/Documents"));
    EXPECT_FALSE(chemin_dans("/home/anabel", "/home/ana"));
    EXPECT_FALSE(chemin_dans("/home/ANA/Documents", "/home/ana")); // byte for byte
    EXPECT_FALSE(chemin_dans("/x", "/"));
}

TEST(Garde, LienGlisseApresLaVerification)
{
    test::DossierTemporaire d;
    const fs::path racine = d / "partage";
    poser(racine / "f.txt", "public");
    poser(d / "secret.txt", "secret");
    const std::vector<fs::path> aucun;
    ASSERT_TRUE(resoudre_chemin_relatif(racine, "f.txt", aucun));
    // Between the check and the open, the file becomes a link to a file outside.
    fs::remove(racine / "f.txt");
    fs::create_symlink(d / "secret.txt", racine / "f.txt");
    auto fd = ouvrir_sous_partage(racine, "f.txt", O_RDONLY, aucun);
    ASSERT_FALSE(fd);
    EXPECT_EQ(code_erreur(fd.error()), "interdit");
    // The same through a folder swapped for a link.
    poser(racine / "sous/g.txt", "g");
    ASSERT_TRUE(resoudre_chemin_relatif(racine, "sous/g.txt", aucun));
    fs::rename(racine / "sous", d / "sous-deplace");
    poser(d / "ailleurs/g.txt", "ailleurs");
    fs::create_symlink(d / "ailleurs", racine / "sous");
    fd = ouvrir_sous_partage(racine, "sous/g.txt", O_RDONLY, aucun);
    ASSERT_FALSE(fd);
    EXPECT_EQ(code_erreur(fd.error()), "interdit");
    // A file whose real place lies in a denied folder is refused once open.
    poser(racine / "h.txt", "h");
    auto ok = ouvrir_sous_partage(racine, "h.txt", O_RDONLY, aucun);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(verifier_fichier_ouvert(ok->get(), racine, {fs::canonical(racine)}));
    EXPECT_FALSE(verifier_fichier_ouvert(ok->get(), d / "ailleurs", aucun));
}

TEST(Garde, ListeDeRefusLinux)
{
    test::EnvironnementIsole env;
    const auto l = liste_interdits();
    auto contient = [&](const fs::path& p) { return std::find(l.begin(), l.end(), p) != l.end(); };
    for (const char* p : {"/proc", "/sys", "/dev", "/etc", "/usr", "/opt", "/root", "/boot"})
        EXPECT_TRUE(contient(p)) << p;
    EXPECT_TRUE(contient(env.home() / ".ssh"));
    EXPECT_TRUE(contient(env.home() / ".gnupg"));
    EXPECT_TRUE(contient(env.config()));
    EXPECT_TRUE(contient(env.donnees()));
    EXPECT_TRUE(contient(env.home() / ".local/state"));
    EXPECT_TRUE(contient(env.donnees() / "com.brenza.desktop"));
    EXPECT_TRUE(contient(env.donnees() / "zizuze"));
}

TEST(Garde, EntreesMasqueesEtVolumes)
{
    for (const char* n : {"", ".x", "~$doc.docx", "Thumbs.db", "DESKTOP.INI", "ntuser.dat", "$Recycle.Bin",
                          "System Volume Information", "a.lnk", "b.URL", "c.webloc", "d.desklink", "e.pif", "f.scf"})
        EXPECT_TRUE(entree_masquee(n)) << n;
    for (const char* n : {"~", "photo.jpg", "lnk", "url.txt", "\u00c9t\u00e9.png"})
        EXPECT_FALSE(entree_masquee(n)) << n;
    EXPECT_TRUE(est_sur_volume("/media/cle/x"));
    EXPECT_TRUE(est_sur_volume("/run/media/ana/disque"));
    EXPECT_TRUE(est_sur_volume("\\\\serveur\\partage"));
    EXPECT_FALSE(est_sur_volume("/media"));
    EXPECT_FALSE(est_sur_volume("/media/"));
    EXPECT_FALSE(est_sur_volume("/home/ana/media/x"));
}

TEST(Noms, NomsSurs)
{
    const std::pair<std::string, std::string> cas[] = {
        {"../../etc/passwd", "passwd"},
        {" .report.pdf. ", "report.pdf"},
        {"CON.txt", "_CON.txt"},
        {"com1", "_com1"},
        {"com10", "com10"},
        {"LPT\u00b9.log", "_LPT\u00b9.log"},
        {"desktop.ini", "fichier.ini"},
        {"raccourci.url", "fichier"},
        {"~$doc.docx", "fichier.docx"},
        {"", "fichier"},
        {"///", "fichier"},
        {"a\u202eb<c>:d?.txt", "abcd.txt"},
        {"ligne\nsuite\u0085.txt", "lignesuite.txt"},
        {std::string(200, 'a') + ".pdf", std::string(160, 'a') + ".pdf"},
        {std::string(200, 'a') + ".extensiontroplongue", std::string(160, 'a')},
    };
    for (const auto& [entree, attendu] : cas)
        EXPECT_EQ(nom_de_fichier_sur(entree), attendu) << entree;
}
