// The guard's path rules, safe names, hidden entries, content types and the journal's
// trimming, as tables over the functions the commands use.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "coquille/types_mime.hpp"
#include "mon_pc/garde/garde.hpp"
#include "mon_pc/stockage/journal.hpp"
#include "mon_pc/garde/noms.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::mon_pc;
using E = ErreurMonPc::Sorte;

namespace {

void poser(const fs::path& p, std::string_view contenu)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contenu;
}

std::string resultat(const ResultatMonPc<fs::path>& r)
{
    return r ? std::string("ok") : std::string(code_erreur_mon_pc(r.error()));
}

} // namespace

TEST(MonPcGarde, CheminsRelatifsSousLePartage)
{
    test::DossierTemporaire d;
    const fs::path racine = d / "partage";
    poser(racine / "a/b.txt", "b");
    poser(racine / ".cache/x", "x");
    // A Latin-1 name, as older systems wrote them.
    poser(racine / std::string("caf\xE9"), "latin");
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
        {std::string("caf\xE9"), "ok"}, {"a:b", "interdit"}, {"a\\b", "interdit"}, {"./a/./b.txt", "ok"},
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

TEST(MonPcGarde, LienGlisseApresLaVerification)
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
    EXPECT_EQ(code_erreur_mon_pc(fd.error()), "interdit");
    // The same through a folder swapped for a link.
    poser(racine / "sous/g.txt", "g");
    ASSERT_TRUE(resoudre_chemin_relatif(racine, "sous/g.txt", aucun));
    fs::rename(racine / "sous", d / "sous-deplace");
    poser(d / "ailleurs/g.txt", "ailleurs");
    fs::create_symlink(d / "ailleurs", racine / "sous");
    fd = ouvrir_sous_partage(racine, "sous/g.txt", O_RDONLY, aucun);
    ASSERT_FALSE(fd);
    EXPECT_EQ(code_erreur_mon_pc(fd.error()), "interdit");
    // A file whose real place lies in a denied folder is refused once open.
    poser(racine / "h.txt", "h");
    auto ok = ouvrir_sous_partage(racine, "h.txt", O_RDONLY, aucun);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(verifier_fichier_ouvert(ok->get(), racine, {fs::canonical(racine)}));
    EXPECT_FALSE(verifier_fichier_ouvert(ok->get(), d / "ailleurs", aucun));
}

TEST(MonPcGarde, ListeDeRefusLinux)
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

TEST(MonPcGarde, EntreesMasqueesEtVolumes)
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

TEST(MonPcNoms, NomsSurs)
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

TEST(MonPcTypes, UneTablePourLeServeurEtLeTelephone)
{
    const std::pair<const char*, const char*> cas[] = {
        {"A.JPG", "image/jpeg"},         {"film.mkv", "video/x-matroska"},  {"x.wmv", "video/x-ms-wmv"},
        {"x.asf", "video/x-ms-asf"},     {"son.opus", "audio/ogg"},         {"a/b.m4b", "audio/mp4"},
        {"archive.tar.gz", "application/octet-stream"}, {"sans", "application/octet-stream"},
        {"dossier.mp4/fichier", "application/octet-stream"}, {"x.\xFF", "application/octet-stream"},
    };
    for (const auto& [nom, type] : cas)
        EXPECT_EQ(coquille::type_mime_par_extension(nom), type) << nom;
}

TEST(MonPcJournal, LignesEchappeesEtTaille)
{
    test::DossierTemporaire d;
    const fs::path dossier = d / "appli";
    journal_mon_pc(dossier, "Tel \"1\"\\", "apercu", "a\nb");
    const fs::path fichier = dossier / "mon-pc-journal.jsonl";
    {
        std::ifstream f(fichier);
        std::string l1, l2;
        std::getline(f, l1);
        EXPECT_FALSE(std::getline(f, l2));
        EXPECT_TRUE(l1.starts_with(R"({"action":"apercu","detail":"a\nb","t":)")) << l1;
        EXPECT_TRUE(l1.ends_with(R"(,"tel":"Tel \"1\"\\"})")) << l1;
    }
    // 2500 lines past the limit: the last 2000 stay, each ended, none empty.
    std::string gros;
    for (int i = 1; i <= 2500; ++i)
        gros += "{\"n\":" + std::to_string(i) + ",\"r\":\"" + std::string(250, 'x') + "\"}\n";
    {
        std::ofstream(fichier, std::ios::binary | std::ios::trunc) << gros;
    }
    journal_mon_pc(dossier, "", "coupe", "");
    std::ifstream f(fichier);
    std::vector<std::string> lignes;
    for (std::string l; std::getline(f, l);)
        lignes.push_back(l);
    ASSERT_EQ(lignes.size(), 2000u);
    EXPECT_TRUE(lignes.front().starts_with("{\"n\":502,"));
    EXPECT_TRUE(lignes.back().starts_with("{\"action\":\"coupe\""));
    struct stat st {};
    ASSERT_EQ(::stat(fichier.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // At the limit exactly, nothing is rewritten.
    EXPECT_EQ(dernieres_lignes("a\r\nb\n", 5), "a\nb\n");
    EXPECT_EQ(lignes_journal("a\n\nb").size(), 3u);
}
