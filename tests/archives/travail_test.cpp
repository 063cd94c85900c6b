// The worker process: its line protocol, cancellation by input, hostile archives and the
// quarantine mark, run as a real process (this test program started again).
#include "commun.hpp"

#include <csignal>
#include <sstream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include "archives/mod/demarrage.hpp"
#include "archives/mod/fenetres.hpp"
#include "archives/mod/quarantaine.hpp"
#include "archives/travail/processus.hpp"

using namespace zizuze::archives;
using namespace zizuze::archives::essai;

namespace {

void zip_simple(const fs::path& sortie)
{
    python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('a.txt', 'un')
    z.writestr('d/b.txt', 'deux')
)",
           {sortie.string()});
}

// Twenty entries of 1 MiB: enough checkpoints for a cancel to land on.
void tar_gros(const DossierTemporaire& d)
{
    fs::create_directories(d / "gros");
    for (int i = 0; i < 20; ++i)
        ecrire_fichier(d / "gros" / ("f" + std::to_string(i)), std::string(1 << 20, char('a' + i)));
    outil(d.chemin(), {"tar", "-cf", "gros.tar", "gros"});
}

nlohmann::json erreur(std::string code, std::string detail)
{
    return {{"erreur", {{"code", code}, {"detail", detail}}}};
}

} // namespace

TEST(Travailleur, RequetesRefuseesEtOperationsInconnues)
{
    struct Cas {
        std::string entree;
        std::string code;
        std::string detail;  // prefix
        bool sans_progression;
    };
    const Cas cas[] = {
        {"", "es", "requête : ", true},
        {"{x\n", "es", "requête : ", true},
        {"{\"op\":\"lister\"} 1\n", "es", "requête : ", true},
        {"[1,2]\n", "non-pris-en-charge", "opération ", false},
        {"{\"op\":\"ranger\"}\n", "non-pris-en-charge", "opération ranger", false},
        {"{\"op\":\"lister\",\"chemin\":\"\"}\n", "format-inconnu", "", false},
        {"{\"op\":\"creer\",\"format\":\"rar\"}\n", "non-pris-en-charge", "format", false},
        {"{\"op\":\"extraire\",\"chemin\":\"/nulle/part.zip\",\"parent\":\"/tmp\"}\n", "es", "", false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.entree);
        auto s = travailleur(c.entree);
        EXPECT_EQ(s.code, 0);
        ASSERT_FALSE(s.lignes.empty());
        const auto& f = s.finale();
        ASSERT_TRUE(f.contains("erreur")) << f;
        EXPECT_EQ(f["erreur"]["code"], c.code);
        EXPECT_TRUE(f["erreur"]["detail"].get<std::string>().starts_with(c.detail)) << f;
        EXPECT_EQ(s.progressions() + 1, s.lignes.size());
        if (c.sans_progression) {
            EXPECT_EQ(s.lignes.size(), 1u);
        }
    }
    // A request that is not UTF-8 gets no answer at all.
    auto s = travailleur("{\"op\":\"lister\",\"chemin\":\"\xff\"}\n");
    EXPECT_EQ(s.code, 0);
    EXPECT_TRUE(s.lignes.empty());
}

TEST(Travailleur, ListerEcritLaProgressionPuisUneLigneFinale)
{
    DossierTemporaire d;
    zip_simple(d / "a.zip");
    auto s = travailleur(requete({{"op", "lister"}, {"chemin", (d / "a.zip").string()}}));
    EXPECT_EQ(s.code, 0);
    ASSERT_GE(s.lignes.size(), 2u);
    EXPECT_EQ(s.progressions(), s.lignes.size() - 1);
    EXPECT_EQ(s.lignes[0], nlohmann::json::parse(R"({"p":[0,0,0,0,""]})"));
    const auto& fin = s.finale()["fin"];
    EXPECT_EQ(fin["nom"], "a.zip");
    EXPECT_EQ(fin["format"], "zip");
}

TEST(Travailleur, FinDeLEntreeOuAnnulerAnnulent)
{
    DossierTemporaire d;
    tar_gros(d);
    auto extraire = requete({{"op", "extraire"}, {"chemin", (d / "gros.tar").string()}, {"parent", (d / "x").string()}});
    for (const std::string suite : {"", "annuler\n", "pause\n", "pause\nannuler\n"}) {
        SCOPED_TRACE(suite);
        auto s = travailleur(extraire + suite);
        EXPECT_EQ(s.code, 0);
        EXPECT_EQ(s.finale(), erreur("annule", ""));
    }
}

TEST(Travailleur, TacheCourteEtLignesDuTravailleur)
{
    DossierTemporaire d;
    zip_simple(d / "a.zip");
    auto r = executer_travail_archives({{"op", "lister"}, {"chemin", (d / "a.zip").string()}}, 60);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["entrees"].size(), 2u) << *r;
    EXPECT_EQ(executer_travail_archives({{"op", "lister"}}, 60).error(), "format-inconnu:");
    EXPECT_EQ(executer_travail_archives({{"op", "lister"}, {"chemin", (d / "a.zip").string()}}, 0).error(),
              "corrompue:délai dépassé");

    EXPECT_FALSE(lire_ligne_travailleur("pas du json"));
    EXPECT_FALSE(lire_ligne_travailleur("[1]"));
    EXPECT_FALSE(lire_ligne_travailleur(R"({"autre":1})"));
    auto e = lire_ligne_travailleur(R"({"erreur":{}})");
    ASSERT_TRUE(e && std::holds_alternative<Erreur>(*e));
    EXPECT_EQ(std::get<Erreur>(*e).code, "es");
    EXPECT_EQ(std::get<Erreur>(*e).detail, "");
    auto f = lire_ligne_travailleur(R"({"fin":null})");
    ASSERT_TRUE(f && std::holds_alternative<Fin>(*f));
    EXPECT_TRUE(std::get<Fin>(*f).valeur.is_null());
    auto g = lire_ligne_travailleur(R"({"p":7,"fin":1})");
    ASSERT_TRUE(g && std::holds_alternative<Fin>(*g));
    EXPECT_EQ(std::get<Fin>(*g).valeur, 1);
    auto p = lire_ligne_travailleur(R"({"p":[1,2]})");
    ASSERT_TRUE(p && std::holds_alternative<Progression>(*p));
    EXPECT_EQ(std::get<Progression>(*p).octets_total, 2u);
    EXPECT_EQ(std::get<Progression>(*p).fichiers_total, 0u);
    EXPECT_EQ(std::get<Progression>(*p).nom, "");
}

// Names that climb out, absolute names, a link and a file through it, a hard link to a file
// outside, and a zip whose entries share their data: nothing lands outside the destination.
TEST(Travailleur, ArchivesHostilesRienHorsDeLaDestination)
{
    DossierTemporaire d;
    fs::create_directories(d / "exterieur");
    ecrire_fichier(d / "exterieur/cible", "intact");
    python(R"(
import io, sys, tarfile
sortie, exterieur = sys.argv[1], sys.argv[2]
def fichier(t, nom, donnees=b"pirate"):
    i = tarfile.TarInfo(nom); i.size = len(donnees); t.addfile(i, io.BytesIO(donnees))
with tarfile.open(sortie, "w", format=tarfile.GNU_FORMAT) as t:
    fichier(t, "sain.txt", b"sain")
    fichier(t, "../x")
    fichier(t, exterieur + "/abs")
    l = tarfile.TarInfo("lien"); l.type = tarfile.SYMTYPE; l.linkname = exterieur; t.addfile(l)
    fichier(t, "lien/par-le-lien")
    h = tarfile.TarInfo("dur"); h.type = tarfile.LNKTYPE; h.linkname = exterieur + "/cible"; t.addfile(h)
)",
           {(d / "h.tar").string(), (d / "exterieur").string()});
    fs::create_directories(d / "dest");
    auto r = executer_travail_archives(
        {{"op", "extraire"}, {"chemin", (d / "h.tar").string()}, {"parent", (d / "dest").string()}}, 60);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(arborescence(d / "exterieur"), std::vector<std::string>{"cible"});
    EXPECT_EQ(lire_fichier(d / "exterieur/cible"), "intact");
    EXPECT_FALSE(fs::exists(d / "x"));
    EXPECT_EQ(arborescence(d / "dest"), (std::vector<std::string>{"lien", "lien/par-le-lien", "sain.txt"}));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(d / "dest/lien")));
    EXPECT_EQ((*r)["bloques"], nlohmann::json::parse(std::string(R"([["../x","remontee"],[")") +
                                                     (d / "exterieur").string() +
                                                     R"(/abs","absolu"],["lien","lien"],["dur","lien"]])"));
    EXPECT_EQ((*r)["dest"], (d / "dest").string());
    EXPECT_EQ((*r)["premier"], (d / "dest/sain.txt").string());

    python(R"PY(
import struct, zlib, sys
donnees = b'A' * 1000
local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 0, 0, 0x5021, zlib.crc32(donnees), 1000, 1000, 1, 0) + b'a' + donnees
central = b''
for nom in (b'a', b'b', b'c'):
    central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 0, 0, 0x5021, zlib.crc32(donnees), 1000, 1000, 1, 0, 0, 0, 0, 0, 0) + nom
fin = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 3, 3, len(central), len(local), 0)
open(sys.argv[1], 'wb').write(local + central + fin)
)PY",
           {(d / "bombe.zip").string()});
    auto b = executer_travail_archives(
        {{"op", "extraire"}, {"chemin", (d / "bombe.zip").string()}, {"parent", (d / "b").string()},
         {"mode", "vers"}, {"accordBombe", true}}, 60);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error(), "corrompue:entrées superposées (bombe zip)");
    EXPECT_FALSE(fs::exists(d / "b"));
}

// The archive's mark goes onto every extracted file; nothing extracted is executable.
TEST(Travailleur, MarqueDeQuarantaineEtFichiersJamaisExecutables)
{
    DossierTemporaire d;
    fs::create_directories(d / "src/sous");
    ecrire_fichier(d / "src/outil.sh", "#!/bin/sh\n");
    ecrire_fichier(d / "src/sous/note.txt", "note");
    fs::permissions(d / "src/outil.sh", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    outil(d / "src", {"tar", "-cf", "../m.tar", "outil.sh", "sous"});
    const std::string origine = "https://exemple.test/m.tar";
    ASSERT_EQ(::setxattr((d / "m.tar").c_str(), "user.xdg.origin.url", origine.data(), origine.size(), 0), 0);
    auto marque = lire_quarantaine(d / "m.tar");
    ASSERT_EQ(marque, origine);

    auto r = executer_travail_archives({{"op", "extraire"}, {"chemin", (d / "m.tar").string()},
                                        {"parent", d.chemin().string()}, {"mode", "vers"}, {"marque", *marque}},
                                       60);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["dest"], (d / "m").string());
    for (const char* f : {"m/outil.sh", "m/sous/note.txt"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(lire_quarantaine(d / f), origine);
        EXPECT_EQ(fs::status(d / f).permissions() &
                      (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
                  fs::perms::none);
    }
    // An empty mark marks nothing.
    r = executer_travail_archives({{"op", "extraire"}, {"chemin", (d / "m.tar").string()},
                                   {"parent", (d / "vide").string()}, {"marque", ""}},
                                  60);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(lire_quarantaine(d / "vide/outil.sh"));
    // Too long or not UTF-8: no mark to pass on.
    for (std::string v : {std::string(513, 'a'), std::string("\xff\xfe")}) {
        ASSERT_EQ(::setxattr((d / "m.tar").c_str(), "user.xdg.origin.url", v.data(), v.size(), 0), 0);
        EXPECT_FALSE(lire_quarantaine(d / "m.tar"));
    }
    EXPECT_EQ(valeur_quarantaine_recue(1700000000), "0081;6553f100;ZIZUZE;");
}

// On a file system without user attributes (ramfs in a mount namespace of our own) the
// extraction succeeds all the same.
TEST(Travailleur, SansAttributsLExtractionReussit)
{
    if (!zizuze::test::outil_present("unshare") ||
        zizuze::test::executer({"unshare", "-rm", "true"}).code != 0)
        GTEST_SKIP() << "espaces de noms indisponibles";
    DossierTemporaire d;
    ecrire_fichier(d / "note.txt", "note");
    outil(d.chemin(), {"tar", "-cf", "n.tar", "note.txt"});
    fs::create_directories(d / "ramfs");
    auto req = requete({{"op", "extraire"}, {"chemin", (d / "n.tar").string()}, {"parent", (d / "ramfs").string()},
                        {"marque", "https://exemple.test/n.tar"}});
    // The input stays open until the worker is done (its end would cancel).
    auto s = travailleur(req, {"unshare", "-rm", "sh", "-c",
                               "r=\"$0\" f=\"$1\"; shift; mount -t ramfs none \"$r\" && "
                               "{ cat; i=0; while [ ! -e \"$f\" ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i+1)); done; } | "
                               "{ \"$@\"; s=$?; : > \"$f\"; exit $s; }",
                               (d / "ramfs").string(), (d / "fini").string()});
    ASSERT_FALSE(s.lignes.empty());
    ASSERT_TRUE(s.finale().contains("fin")) << s.finale();
    EXPECT_EQ(s.finale()["fin"]["extraits"], 1) << s.finale();
}

// A highly compressed archive stops at the ratio limit unless the user accepted the bomb.
TEST(Travailleur, AccordBombeLeveLaLimiteDeTaux)
{
    DossierTemporaire d;
    outil(d.chemin(), {"sh", "-c", "truncate -s 60M zeros && tar -cf - zeros | zstd -q -1 -o z.tar.zst && rm zeros"});
    auto sans = executer_travail_archives(
        {{"op", "extraire"}, {"chemin", (d / "z.tar.zst").string()}, {"parent", (d / "a").string()}, {"mode", "vers"}},
        60);
    ASSERT_FALSE(sans);
    EXPECT_NE(sans.error().find("octets décompressés"), std::string::npos) << sans.error();
    auto avec = executer_travail_archives({{"op", "extraire"}, {"chemin", (d / "z.tar.zst").string()},
                                           {"parent", (d / "b").string()}, {"mode", "vers"}, {"accordBombe", true}},
                                          60);
    ASSERT_TRUE(avec) << avec.error();
    EXPECT_EQ(fs::file_size(d / "b/z/zeros"), 60u << 20);
}

namespace {

// Runs this program as the worker on a fresh 10 MiB tmpfs, in a mount namespace of its own
// (a user namespace too when not root), its input kept open after the request (its end
// would cancel); what the tmpfs holds afterwards comes back on the standard error.
zizuze::test::ResultatCommande travailleur_sur_petit_disque(const std::string& entree, const fs::path& point)
{
    const std::string script = "mount -t tmpfs -o size=10m zizuze \"$0\" || exit 99; "
                               "\"$@\" < <(cat; exec sleep 600 2>/dev/null); c=$?; kill $! 2>/dev/null; "
                               "find \"$0\" -mindepth 1 -printf 'reste:%p\\n' >&2; exit $c";
    return zizuze::test::executer({"unshare", ::geteuid() == 0 ? "-m" : "-rm", "--propagation", "private", "bash", "-c",
                                   script, point.string(), fs::read_symlink("/proc/self/exe").string(),
                                   std::string(ARGUMENT_TRAVAILLEUR)},
                                  entree);
}

// The worker's lines up to its final one, its input kept open meanwhile.
std::vector<nlohmann::json> lignes_du_travailleur(const nlohmann::json& r)
{
    std::vector<nlohmann::json> lignes;
    auto t = lancer_travailleur(r);
    EXPECT_TRUE(t) << t.error();
    if (!t)
        return lignes;
    for (;;) {
        auto l = t->sortie.lire();
        if (!l || !*l)
            break;
        lignes.push_back(nlohmann::json::parse(sans_fin_de_ligne(std::move(**l)), nullptr, false));
        if (lignes.back().contains("fin") || lignes.back().contains("erreur"))
            break;
    }
    t->enfant->attendre();
    return lignes;
}

std::vector<nlohmann::json> lignes_json(const std::string& sortie)
{
    std::vector<nlohmann::json> r;
    std::istringstream flux(sortie);
    for (std::string l; std::getline(flux, l);)
        r.push_back(nlohmann::json::parse(l, nullptr, false));
    return r;
}

} // namespace

// 15 MB of files that do not compress, onto a 10 MiB disk: every format is refused with
// "espace-insuffisant" and leaves the disk as it was, whether the archive declares its size
// (zip, tar, gzip trailer, xz index, zstd frame) or not (bzip2, stopped while writing).
TEST(Travailleur, ExtractionTropGrossePourLeDisqueNeLaisseRien)
{
    DossierTemporaire d;
    fs::create_directories(d / "plein");
    python(R"(
import os, sys
for i in range(3):
    open(os.path.join(sys.argv[1], 'f%d.bin' % i), 'wb').write(os.urandom(5000000))
)",
           {(d / "plein").string()});
    outil(d.chemin(), {"python3", "-c",
                       "import zipfile,os\nwith zipfile.ZipFile('plein.zip','w') as z:\n"
                       " [z.write(os.path.join('plein',n)) for n in sorted(os.listdir('plein'))]"});
    outil(d.chemin(), {"tar", "-cf", "plein.tar", "plein"});
    outil(d.chemin(), {"tar", "-czf", "plein.tar.gz", "plein"});
    outil(d.chemin(), {"tar", "-cjf", "plein.tar.bz2", "plein"});
    outil(d.chemin(), {"tar", "-I", "xz -0 -T1", "-cf", "plein.tar.xz", "plein"});
    outil(d.chemin(), {"tar", "-I", "zstd -1", "-cf", "plein.tar.zst", "plein"});
    fs::create_directories(d / "disque");
    for (std::string nom : {"plein.zip", "plein.tar", "plein.tar.gz", "plein.tar.bz2", "plein.tar.xz", "plein.tar.zst"}) {
        SCOPED_TRACE(nom);
        auto r = travailleur_sur_petit_disque(
            requete({{"op", "extraire"}, {"chemin", (d / nom).string()}, {"parent", (d / "disque").string()},
                     {"mode", "vers"}}),
            d / "disque");
        ASSERT_NE(r.code, 99) << r.erreurs;
        auto l = lignes_json(r.sortie);
        ASSERT_FALSE(l.empty());
        const auto erreur = l.back().value("erreur", nlohmann::json::object());
        EXPECT_EQ(erreur.value("code", ""), "espace-insuffisant") << l.back();
        EXPECT_TRUE(erreur.value("detail", "").ends_with("/10485760")) << l.back();
        EXPECT_EQ(r.erreurs.find("reste:"), std::string::npos) << r.erreurs;  // nothing left on the disk
    }
}

namespace {

std::vector<std::string> caches_restants(const fs::path& racine)
{
    std::vector<std::string> r;
    for (const auto& p : arborescence(racine)) {
        std::string nom = fs::path(p).filename().string();
        if (nom.starts_with('.') && nom.ends_with(".zizuze-part"))
            r.push_back(p);
    }
    return r;
}

// Regular files under `racine`, hidden or not; 0 while it does not exist.
std::size_t fichiers_sous(const fs::path& racine)
{
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(racine, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        n += it->is_regular_file(ec);
    return n;
}

} // namespace

// A worker killed while it writes a large file, after a thousand small ones. A new file leaves
// nothing behind, hidden or not, even before the next start; a file replacing one of the
// user's is written under a hidden name, which the next start's sweep removes, the user's file
// kept. Either way no hidden file and no record of the extraction stay after the start.
TEST(Travailleur, ExtractionTueeRienDeCacheApresLeDemarrage)
{
    zizuze::test::EnvironnementIsole env;
    DossierTemporaire d;
    fs::create_directories(d / "t/petits");
    for (int i = 0; i < 1000; ++i)
        ecrire_fichier(d / "t/petits" / ("p" + std::to_string(i)), std::string(100, 'x'));
    outil(d.chemin(), {"sh", "-c", "truncate -s 400M t/zzz-gros && tar --sort=name -cf - t | gzip -1 > t.tar.gz && rm -r t"});

    {
        auto t = lancer_travailleur({{"op", "extraire"}, {"chemin", (d / "t.tar.gz").string()},
                                     {"parent", (d / "neuve").string()}, {"mode", "vers"}, {"accordBombe", true}});
        ASSERT_TRUE(t) << t.error();
        // Until the worker holds the large file open, still without a name, in its folder.
        const std::string sans_nom = (d / "neuve/t/t/#").string();
        const fs::path descripteurs = "/proc/" + std::to_string(t->enfant->pid()) + "/fd";
        auto ouvert = [&] {
            std::error_code ec;
            for (auto it = fs::directory_iterator(descripteurs, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
                if (fs::read_symlink(it->path(), ec).string().starts_with(sans_nom))
                    return true;
            return false;
        };
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!ouvert() && std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(ouvert()) << "le gros fichier n'a pas été ouvert en 120 s";
        t->enfant->tuer();
        t->enfant->attendre();
        EXPECT_EQ(caches_restants(d / "neuve"), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(d / "neuve/t/t/zzz-gros"));
        EXPECT_EQ(fichiers_sous(d / "neuve"), 1000u);
        EXPECT_EQ(lire_fichier(d / "neuve/t/t/petits/p999"), std::string(100, 'x'));
        auto dites = archives_nettoyer_dossiers();
        ASSERT_EQ(dites.size(), 1u);
        EXPECT_EQ(dites[0].gardes, 1000u);
        EXPECT_EQ(dites[0].retires, 0u);
        EXPECT_EQ(fichiers_sous(d / "neuve"), 1000u);
    }

    fs::create_directories(d / "sortie/t/t");
    ecrire_fichier(d / "sortie/t/t/zzz-gros", "à moi");
    auto t = lancer_travailleur({{"op", "extraire"}, {"chemin", (d / "t.tar.gz").string()},
                                 {"parent", (d / "sortie").string()}, {"mode", "vers"}, {"accordBombe", true},
                                 {"conflit", "remplacer"}});
    ASSERT_TRUE(t) << t.error();
    const fs::path gros = d / "sortie/t/t/.zzz-gros.zizuze-part";
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(gros) && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(fs::exists(gros));
    t->enfant->tuer();
    t->enfant->attendre();
    EXPECT_FALSE(caches_restants(d / "sortie").empty());  // what the kill left

    archives_nettoyer_dossiers();
    EXPECT_EQ(caches_restants(d / "sortie"), std::vector<std::string>{});
    EXPECT_EQ(lire_fichier(d / "sortie/t/t/zzz-gros"), "à moi");
    EXPECT_EQ(arborescence(dossier_travail_archives(DOSSIER_EXTRACTIONS)), std::vector<std::string>{});
}

// The last progress line agrees with the report, even for a task shorter than one period;
// `premier` names something that was written; a destination left empty is removed.
TEST(Travailleur, DerniereVueEtDestinationVide)
{
    DossierTemporaire d;
    python(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('d1/', '')
    z.writestr('d2/', '')
    for i in range(22):
        z.writestr('d%d/f%d.txt' % (1 + i % 2, i), 'contenu %d' % i)
)",
           {(d / "a.zip").string()});
    auto l = lignes_du_travailleur({{"op", "extraire"}, {"chemin", (d / "a.zip").string()}, {"parent", (d / "x").string()}});
    ASSERT_GE(l.size(), 2u);
    ASSERT_TRUE(l.back().contains("fin")) << l.back();
    EXPECT_EQ(l.back()["fin"]["extraits"], 22);
    EXPECT_EQ(l.back()["fin"]["dossiers"], 2);
    const auto p = l[l.size() - 2]["p"];
    EXPECT_EQ(p[2], 24) << p;
    EXPECT_EQ(p[3], 24) << p;

    // A single-pass tar learns its totals at its end.
    outil(d.chemin(), {"tar", "-cf", "t.tar", "-C", (d / "x").string(), "d1", "d2"});
    l = lignes_du_travailleur({{"op", "extraire"}, {"chemin", (d / "t.tar").string()}, {"parent", (d / "y").string()}});
    ASSERT_GE(l.size(), 2u);
    ASSERT_TRUE(l.back().contains("fin")) << l.back();
    const auto q = l[l.size() - 2]["p"];
    EXPECT_EQ(q[2], 24) << q;
    EXPECT_EQ(q[3], 24) << q;

    // The first file lies about its size: it is never written, so `premier` does not name it.
    python(R"(
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('ment.txt', 'bien plus long que dit')
    z.writestr('vrai.txt', 'vrai')
b = bytearray(open(sys.argv[1], 'rb').read())
i = b.index(b'PK\x03\x04')
struct.pack_into('<I', b, i + 22, 3)
j = b.index(b'PK\x01\x02')
struct.pack_into('<I', b, j + 24, 3)
open(sys.argv[1], 'wb').write(b)
)",
           {(d / "ment.zip").string()});
    l = lignes_du_travailleur({{"op", "extraire"}, {"chemin", (d / "ment.zip").string()}, {"parent", (d / "m").string()}});
    ASSERT_TRUE(!l.empty() && l.back().contains("fin")) << l.back();
    EXPECT_EQ(l.back()["fin"]["erreurs"], nlohmann::json::parse(R"([["ment.txt","taille-mentie"]])"));
    EXPECT_EQ(l.back()["fin"]["premier"], (d / "m/vrai.txt").string());

    // Cancelled, or refused as a bomb, before anything was written: no empty folder is left.
    outil(d.chemin(), {"sh", "-c", "truncate -s 60M zeros && tar -cf - zeros | zstd -q -1 -o z.tar.zst && rm zeros"});
    l = lignes_du_travailleur(
        {{"op", "extraire"}, {"chemin", (d / "z.tar.zst").string()}, {"parent", (d / "b").string()}, {"mode", "vers"}});
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back()["erreur"]["code"], "plafond") << l.back();
    EXPECT_FALSE(fs::exists(d / "b/z"));
    auto s = travailleur(requete({{"op", "extraire"}, {"chemin", (d / "a.zip").string()}, {"parent", (d / "c").string()}}) +
                    "pause\nannuler\n");
    EXPECT_EQ(s.finale()["erreur"]["code"], "annule") << s.finale();
    EXPECT_TRUE(!fs::exists(d / "c") || !arborescence(d / "c").empty());
}

// A small archive onto a volume with less room than the reserve kept beside what an archive
// needs: the refusal's detail counts the reserve, so that its numbers explain it.
TEST(Travailleur, RefusFauteDePlaceMontreLaReserve)
{
    DossierTemporaire d;
    fs::create_directories(d / "petit");
    ecrire_fichier(d / "petit/f.bin", std::string(100000, 'p'));
    outil(d.chemin(), {"tar", "-cf", "petit.tar", "petit"});
    fs::create_directories(d / "disque");
    auto r = travailleur_sur_petit_disque(requete({{"op", "extraire"}, {"chemin", (d / "petit.tar").string()},
                                                   {"parent", (d / "disque").string()}, {"mode", "vers"}}),
                                          d / "disque");
    ASSERT_NE(r.code, 99) << r.erreurs;
    auto l = lignes_json(r.sortie);
    ASSERT_FALSE(l.empty());
    const auto erreur = l.back().value("erreur", nlohmann::json::object());
    EXPECT_EQ(erreur.value("code", ""), "espace-insuffisant") << l.back();
    const std::string detail = erreur.value("detail", "");
    std::uint64_t besoin = 0, reserve = 0, libre = 0;
    ASSERT_EQ(std::sscanf(detail.c_str(), "%lu+%lu/%lu", &besoin, &reserve, &libre), 3) << detail;
    EXPECT_GE(besoin, 100000u) << detail;
    EXPECT_EQ(reserve, besoin / 100 + 52428800) << detail;
    EXPECT_EQ(libre, 10485760u) << detail;
    EXPECT_GT(besoin + reserve, libre);
    EXPECT_EQ(r.erreurs.find("reste:"), std::string::npos) << r.erreurs;
}

// A tar read in one pass reports the size its stream declares as the byte total from its
// first lines on; the last line's total is what was written. The task is held by a pause
// until a line shows it, so that what is checked does not hang on how fast it runs.
TEST(Travailleur, ExtractionEnUnePasseAnnonceUnTotal)
{
    DossierTemporaire d;
    outil(d.chemin(), {"sh", "-c", "mkdir t && truncate -s 300M t/zeros && echo fin > t/fin && tar -cf - t | gzip -1 > t.tar.gz && rm -r t"});
    const std::uint64_t declare = 300 * 1048576 + 3 * 512 + 512 + 1024 * 10;  // a bound: headers, padding
    auto t = lancer_travailleur({{"op", "extraire"}, {"chemin", (d / "t.tar.gz").string()},
                                 {"parent", (d / "x").string()}, {"accordBombe", true}});
    ASSERT_TRUE(t) << t.error();
    t->enfant->envoyer("pause");
    std::vector<nlohmann::json> l;
    std::size_t pendant = 0;
    bool repris = false;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < limite) {
        auto ligne = t->sortie.lire();
        if (!ligne || !*ligne)
            break;
        l.push_back(nlohmann::json::parse(sans_fin_de_ligne(std::move(**ligne)), nullptr, false));
        if (l.back().contains("fin") || l.back().contains("erreur"))
            break;
        const auto& p = l.back()["p"];
        if (!p.is_array() || p[1] == 0)
            continue;
        ++pendant;
        EXPECT_GE(p[1], 300u * 1048576) << p;
        EXPECT_LE(p[1], declare) << p;
        EXPECT_LE(p[0], p[1]) << p;
        if (!repris) {
            t->enfant->envoyer("reprendre");
            repris = true;
        }
    }
    t->enfant->attendre();
    ASSERT_GE(l.size(), 2u);
    ASSERT_TRUE(l.back().contains("fin")) << l.back();
    EXPECT_GT(pendant, 1u) << "no line with the stream's total while the task was held";
    const auto derniere = l[l.size() - 2]["p"];
    EXPECT_EQ(derniere[0], derniere[1]) << derniere;
    // The tar's bytes read: the contents, their headers and the end.
    EXPECT_GE(derniere[0], 300u * 1048576 + 4) << derniere;
    EXPECT_LE(derniere[0], declare) << derniere;
}

// A zip whose every file is encrypted, opened with a wrong password: no file comes out, and
// the folders made for them go too.
TEST(Travailleur, MauvaisMotDePasseNeLaisseAucunDossier)
{
    DossierTemporaire d;
    for (int i = 0; i < 6; ++i)
        ecrire_fichier(d / "src/projet" / ("d" + std::to_string(i)) / "sous/f.txt", "secret " + std::to_string(i));
    outil(d / "src", {"zip", "-q", "-r", "-P", "juste", "../c.zip", "projet"});
    for (const std::string mode : {"vers", "ici"}) {
        SCOPED_TRACE(mode);
        const fs::path parent = d / ("sortie-" + mode);
        fs::create_directories(parent);
        auto l = lignes_du_travailleur({{"op", "extraire"}, {"chemin", (d / "c.zip").string()}, {"parent", parent.string()},
                                        {"mode", mode}, {"mdp", "faux"}});
        ASSERT_FALSE(l.empty());
        ASSERT_TRUE(l.back().contains("fin")) << l.back();
        const auto& fin = l.back()["fin"];
        EXPECT_EQ(fin["extraits"], 0) << fin;
        EXPECT_EQ(fin["erreurs"].size(), 6u) << fin;
        for (const auto& e : fin["erreurs"])
            EXPECT_EQ(e[1], "mot-de-passe-faux") << e;
        EXPECT_EQ(arborescence(parent), std::vector<std::string>{});
    }
    // The right password still brings the tree.
    auto l = lignes_du_travailleur({{"op", "extraire"}, {"chemin", (d / "c.zip").string()},
                                    {"parent", (d / "bon").string()}, {"mdp", "juste"}});
    ASSERT_TRUE(!l.empty() && l.back().contains("fin")) << l.back();
    EXPECT_EQ(l.back()["fin"]["extraits"], 6);
    EXPECT_EQ(lire_fichier(d / "bon/projet/d3/sous/f.txt"), "secret 3");
}

// Repairing what is not a zip (another kind of archive, even one holding a zip, or no zip at
// all) is refused as the other operations refuse a kind they do not handle, and nothing is
// written.
TEST(Travailleur, ReparerAutreChoseQuUnZipEstRefuse)
{
    DossierTemporaire d;
    fs::create_directories(d / "src");
    zip_simple(d / "src/dedans.zip");
    ecrire_fichier(d / "src/note.txt", std::string(5000, 'n'));
    outil(d / "src", {"7zz", "a", "-bso0", "-bsp0", "../a.7z", "dedans.zip", "note.txt"});
    outil(d / "src", {"tar", "-cf", "../a.tar", "dedans.zip", "note.txt"});
    outil(d / "src", {"sh", "-c", "tar -cf - dedans.zip note.txt | xz -0 > ../a.tar.xz"});
    // And what holds no zip at all.
    python("import random, sys\nrandom.seed(7)\nopen(sys.argv[1], 'wb').write(random.randbytes(4096))",
           {(d / "alea.zip").string()});
    ecrire_fichier(d / "vide.zip", "");
    ecrire_fichier(d / "pk.zip", std::string("PK\x03\x04\x14\x00", 6));
    fs::create_directories(d / "sorties");
    for (const std::string nom : {"a.7z", "a.tar", "a.tar.xz", "alea.zip", "vide.zip", "pk.zip"}) {
        SCOPED_TRACE(nom);
        auto r = executer_travail_archives(
            {{"op", "reparer"}, {"chemin", (d / nom).string()}, {"sortie", (d / "sorties" / (nom + ".zip")).string()}},
            60);
        ASSERT_FALSE(r) << *r;
        EXPECT_TRUE(r.error().starts_with("non-pris-en-charge:")) << r.error();
    }
    EXPECT_EQ(arborescence(d / "sorties"), std::vector<std::string>{});
    // A damaged zip is still repaired.
    std::string z = lire_fichier(d / "src/dedans.zip");
    z.resize(z.size() - 30);
    ecrire_fichier(d / "abime.zip", z);
    auto r = executer_travail_archives(
        {{"op", "reparer"}, {"chemin", (d / "abime.zip").string()}, {"sortie", (d / "sorties/r.zip").string()}}, 60);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["sauves"], 2) << *r;
}

// A worker killed among 20,000 small files of a zip, a tar and a 7z, at three moments each:
// every finished file already has its name and its bytes, at most the files being written are
// hidden, and the next start removes them and tells what each cut extraction kept.
TEST(Travailleur, ExtractionTueeParmiDesPetitsFichiersNePerdRien)
{
    zizuze::test::EnvironnementIsole env;
    DossierTemporaire d;
    constexpr int nombre = 20000;
    python(R"(
import io, os, sys, tarfile, zipfile
racine, n = sys.argv[1], int(sys.argv[2])
def donnees(i): return (("contenu %d\n" % i) * (1 + i % 7)).encode()
noms = ["t/d%02d/f%05d" % (i % 40, i) for i in range(n)]
with tarfile.open(os.path.join(racine, "t.tar"), "w") as t:
    for i, nom in enumerate(noms):
        info = tarfile.TarInfo(nom); info.size = len(donnees(i)); t.addfile(info, io.BytesIO(donnees(i)))
with zipfile.ZipFile(os.path.join(racine, "t.zip"), "w") as z:
    for i, nom in enumerate(noms): z.writestr(nom, donnees(i))
for i, nom in enumerate(noms):
    p = os.path.join(racine, "arbre", nom); os.makedirs(os.path.dirname(p), exist_ok=True)
    open(p, "wb").write(donnees(i))
)",
           {d.chemin().string(), std::to_string(nombre)});
    outil(d / "arbre", {"7zz", "a", "-bso0", "-bsp0", "-mx1", "../t.7z", "t"});
    fs::remove_all(d / "arbre");
    auto contenu = [](int i) {
        std::string ligne = "contenu " + std::to_string(i) + "\n", r;
        for (int k = 0; k < 1 + i % 7; ++k)
            r += ligne;
        return r;
    };
    const auto compter = [](const fs::path& p) { return fichiers_sous(p); };
    struct Coupe {
        fs::path archive, sortie;
        std::size_t visibles;
    };
    std::vector<Coupe> coupes;
    for (const std::string nom : {"t.zip", "t.tar", "t.7z"}) {
        for (const std::size_t seuil : {1000u, 7000u, 13000u}) {
            SCOPED_TRACE(nom + " tué après " + std::to_string(seuil));
            const fs::path sortie = d / ("sortie-" + nom + "-" + std::to_string(seuil));
            auto t = lancer_travailleur({{"op", "extraire"}, {"chemin", (d / nom).string()},
                                         {"parent", sortie.string()}, {"mode", "vers"}});
            ASSERT_TRUE(t) << t.error();
            const auto vu = tuer_au_compte(t->enfant->pid(), [&] { return compter(sortie); }, seuil, nombre,
                                           std::chrono::seconds(120));
            t->enfant->attendre();
            ASSERT_TRUE(vu) << "l'extraction n'a pas avancé en 120 s";

            const auto caches = caches_restants(sortie);
            EXPECT_LE(caches.size(), 2u) << caches.size() << " fichiers cachés";
            std::size_t visibles = 0;
            for (int i = 0; i < nombre; ++i) {
                char relatif[32];
                std::snprintf(relatif, sizeof relatif, "t/t/d%02d/f%05d", i % 40, i);
                const fs::path f = sortie / relatif;
                if (!fs::exists(f))
                    continue;
                ++visibles;
                EXPECT_EQ(lire_fichier(f), contenu(i)) << relatif;
            }
            ASSERT_LT(visibles, static_cast<std::size_t>(nombre)) << "fini avant d'être tué";
            EXPECT_EQ(visibles + caches.size(), compter(sortie)) << "rien d'autre dans la sortie";
            coupes.push_back({d / nom, sortie / "t", visibles});
        }
    }

    auto dites = archives_nettoyer_dossiers();
    EXPECT_EQ(arborescence(dossier_travail_archives(DOSSIER_EXTRACTIONS)), std::vector<std::string>{});
    ASSERT_EQ(dites.size(), coupes.size());
    for (const auto& c : coupes) {
        SCOPED_TRACE(c.sortie.string());
        EXPECT_EQ(caches_restants(c.sortie), std::vector<std::string>{});
        EXPECT_EQ(compter(c.sortie), c.visibles);  // nothing lost by the sweep
        auto it = std::find_if(dites.begin(), dites.end(), [&](const ExtractionCoupee& e) { return e.destination == c.sortie; });
        ASSERT_NE(it, dites.end());
        EXPECT_EQ(it->archive, c.archive);
        // What is told is what the next start found under its name, of its size.
        EXPECT_EQ(it->gardes, c.visibles);
        const std::string texte = texte_extraction_coupee(*it, "fr");
        EXPECT_NE(texte.find("« " + c.archive.filename().string() + " »"), std::string::npos) << texte;
        EXPECT_NE(texte.find("« " + c.sortie.string() + " »"), std::string::npos) << texte;
        EXPECT_NE(texte.find(std::to_string(it->gardes) + " fichiers ont été gardés"), std::string::npos) << texte;
    }
}

// The program's end closes the worker's input: the extraction stops as cancelled, but unlike a
// user's cancel its record stays, and the next start tells what was kept.
TEST(Travailleur, ExtractionCoupeeParLaFinDuProgrammeEstDite)
{
    zizuze::test::EnvironnementIsole env;
    DossierTemporaire d;
    tar_petits_fichiers(d / "t.tar", 20000, 300, "t");
    const auto compter = [](const fs::path& p) { return fichiers_sous(p); };
    for (const bool par_l_utilisateur : {false, true}) {
        SCOPED_TRACE(par_l_utilisateur ? "annulée" : "fin du programme");
        const fs::path sortie = d / (par_l_utilisateur ? "annulee" : "coupee");
        auto t = lancer_travailleur({{"op", "extraire"}, {"chemin", (d / "t.tar").string()},
                                     {"parent", sortie.string()}, {"mode", "vers"}});
        ASSERT_TRUE(t) << t.error();
        // Stopped at 2,000 files, the cancel or the end of the input is there when it goes on.
        const auto vu = arreter_au_compte(t->enfant->pid(), [&] { return compter(sortie); }, 2000, 20000,
                                          std::chrono::seconds(120));
        if (par_l_utilisateur)
            t->enfant->envoyer("annuler");
        t->enfant->fermer_entree();  // the end of the program, as the worker sees it
        ::kill(t->enfant->pid(), SIGCONT);
        t->enfant->attendre();
        ASSERT_TRUE(vu) << "l'extraction n'a pas avancé en 120 s";
        std::string lignes;
        for (auto l = t->sortie.lire(); l && *l; l = t->sortie.lire())
            lignes = **l;
        EXPECT_NE(lignes.find("\"annule\""), std::string::npos) << lignes;
        EXPECT_EQ(caches_restants(sortie), std::vector<std::string>{});
        const std::size_t gardes = compter(sortie);
        ASSERT_LT(gardes, 20000u) << "fini avant d'être coupé";
        auto dites = archives_nettoyer_dossiers();
        if (par_l_utilisateur) {
            EXPECT_EQ(dites.size(), 0u);
        } else {
            ASSERT_EQ(dites.size(), 1u);
            EXPECT_EQ(dites[0].destination, sortie / "t");
            EXPECT_EQ(dites[0].archive, d / "t.tar");
            EXPECT_EQ(dites[0].gardes, gardes);
        }
        EXPECT_EQ(compter(sortie), gardes);
    }
}

// A worker killed while it extracts over the user's files ("remplacer"): a file of the user's
// is replaced only once its replacement is on the disk, at the end, so that after a kill each
// is the user's or the archive's, whole; the new files are kept, and the next start removes
// the hidden replacements and tells exactly how many files were kept.
TEST(Travailleur, ExtractionTueeEnRemplacantCompteCeQuiEstGarde)
{
    zizuze::test::EnvironnementIsole env;
    DossierTemporaire d;
    constexpr int nombre = 20000;
    tar_petits_fichiers(d / "t.tar", nombre, 300, "t");
    auto archive = [](int i) {
        char t[301];
        std::snprintf(t, sizeof t, "%0300d", i);
        return std::string(t);
    };
    auto relatif = [](int i) {
        char r[32];
        std::snprintf(r, sizeof r, "t/t/d%02d/f%05d", i % 40, i);
        return std::string(r);
    };
    for (const std::size_t seuil : {1000u, 7000u}) {
        SCOPED_TRACE("tué après " + std::to_string(seuil));
        const fs::path sortie = d / ("sortie-" + std::to_string(seuil));
        for (int i = 0; i < nombre; i += 2) {
            fs::create_directories((sortie / relatif(i)).parent_path());
            ecrire_fichier(sortie / relatif(i), "à l'utilisateur " + std::to_string(i));
        }
        const std::size_t avant = fichiers_sous(sortie);
        auto t = lancer_travailleur({{"op", "extraire"}, {"chemin", (d / "t.tar").string()}, {"parent", sortie.string()},
                                     {"mode", "vers"}, {"conflit", "remplacer"}});
        ASSERT_TRUE(t) << t.error();
        const auto vu = tuer_au_compte(t->enfant->pid(), [&] { return fichiers_sous(sortie); }, avant + seuil,
                                       avant + nombre, std::chrono::seconds(120));
        t->enfant->attendre();
        ASSERT_TRUE(vu) << "l'extraction n'a pas avancé en 120 s";

        auto compter = [&](std::size_t& de_l_archive, std::size_t& de_l_utilisateur) {
            de_l_archive = de_l_utilisateur = 0;
            for (int i = 0; i < nombre; ++i) {
                const fs::path f = sortie / relatif(i);
                if (!fs::exists(f)) {
                    EXPECT_NE(i % 2, 0) << relatif(i) << " : le fichier de l'utilisateur a disparu";
                    continue;
                }
                const std::string octets = lire_fichier(f);
                if (octets == archive(i))
                    ++de_l_archive;
                else if (i % 2 == 0 && octets == "à l'utilisateur " + std::to_string(i))
                    ++de_l_utilisateur;
                else
                    ADD_FAILURE() << relatif(i) << " : ni à l'utilisateur ni à l'archive";
            }
        };
        std::size_t de_l_archive = 0, de_l_utilisateur = 0;
        compter(de_l_archive, de_l_utilisateur);
        ASSERT_LT(de_l_archive, static_cast<std::size_t>(nombre)) << "fini avant d'être tué";
        auto dites = archives_nettoyer_dossiers();
        ASSERT_EQ(dites.size(), 1u);
        EXPECT_EQ(caches_restants(sortie), std::vector<std::string>{});
        std::size_t apres_archive = 0, apres_utilisateur = 0;
        compter(apres_archive, apres_utilisateur);
        EXPECT_EQ(apres_utilisateur + apres_archive, fichiers_sous(sortie)) << "rien d'autre dans la sortie";
        EXPECT_EQ(dites[0].gardes, apres_archive);
        EXPECT_EQ(dites[0].abimes, 0u);
    }
}
