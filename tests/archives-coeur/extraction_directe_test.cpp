// One-pass extraction of tars (no listing pass), the read-ahead decoder, and the gzip
// member checks done outside zlib.
#include "commun.hpp"

#include "archives_coeur/anticipation.hpp"
#include "archives_coeur/compression/decompression.hpp"
#include "archives_coeur/extraction.hpp"
#include "archives_coeur/journal_extraction.hpp"
#include "archives_coeur/base/json.hpp"
#include "archives_coeur/lecture.hpp"
#include "archives_coeur/taille_declaree.hpp"
#include "archives_coeur/base/volumes.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zizuze::archives;
using namespace zizuze::archives::test;

namespace {

const char* script_hostile_direct = R"(
import io, sys, tarfile
sortie, exterieur, mode = sys.argv[1], sys.argv[2], sys.argv[3]
def fichier(t, nom, donnees=b"pirate"):
    i = tarfile.TarInfo(nom); i.size = len(donnees); t.addfile(i, io.BytesIO(donnees))
with tarfile.open(sortie, mode, format=tarfile.GNU_FORMAT) as t:
    fichier(t, "sain.txt", b"sain" * 100000)
    fichier(t, "../x")
    fichier(t, exterieur + "/abs")
    l = tarfile.TarInfo("lien"); l.type = tarfile.SYMTYPE; l.linkname = exterieur; t.addfile(l)
    fichier(t, "lien/par-le-lien")
    h = tarfile.TarInfo("dur"); h.type = tarfile.LNKTYPE; h.linkname = exterieur + "/cible"; t.addfile(h)
    fichier(t, "setup.exe")
)";

std::string tout_decompresser(const fs::path& p, CompressionFlux c, std::string* erreur = nullptr) {
    auto f = ouvrir_volumes({p});
    EXPECT_TRUE(f);
    auto d = decompresseur(**f, c);
    EXPECT_TRUE(d);
    LecteurAnticipe a(std::move(*d), 4096, 2);
    std::string r;
    std::vector<std::uint8_t> b(1000);
    for (;;) {
        auto n = a.lire(b);
        if (!n) {
            if (erreur) *erreur = erreur_archive_depuis_es(n.error()).texte();
            return r;
        }
        if (*n == 0) return r;
        r.append(reinterpret_cast<const char*>(b.data()), *n);
    }
}

} // namespace

// Opened without its listing, a tar (plain or compressed) extracts to the same files and
// the same report as when it is listed first.
TEST(ExtractionDirecte, MemeRapportQuAvecLaListe) {
    DossierTemporaire d;
    fs::create_directories(d / "exterieur");
    ecrire_fichier(d / "exterieur/cible", "intact");
    for (const char* mode : {"w", "w:gz", "w:xz", "w:bz2"}) {
        SCOPED_TRACE(mode);
        fs::path archive = d / (std::string("h-") + (mode[1] ? mode + 2 : "tar") + ".tar");
        python(script_hostile_direct, {archive.string(), (d / "exterieur").string(), mode});
        auto listee = ouvrir_archive(archive);
        auto directe = ouvrir_archive_pour_extraction(archive);
        ASSERT_TRUE(listee && directe) << (listee ? directe.error().texte() : listee.error().texte());
        EXPECT_TRUE(directe->liste_differee);
        EXPECT_TRUE(directe->entrees.empty());
        EXPECT_EQ(directe->format, listee->format);
        auto extraire = [&](const ListeArchive& l, const fs::path& dest) {
            OptionsExtraction o;
            o.destination = dest;
            o.bloquer_executables = true;
            ControleTache c;
            auto r = extraire_selection(l, std::nullopt, o, c);
            EXPECT_TRUE(r) << r.error().texte();
            return r ? rapport_extraction_json(*r) : nlohmann::json();
        };
        auto a = extraire(*listee, d / "a");
        auto b = extraire(*directe, d / "b");
        a.erase("premier");
        b.erase("premier");
        EXPECT_EQ(a, b);
        EXPECT_EQ(b["bloques"].size(), 5u) << b;
        EXPECT_EQ(lire_fichier(d / "b/sain.txt").size(), 400000u);
        EXPECT_EQ(lire_fichier(d / "exterieur/cible"), "intact");
        EXPECT_FALSE(fs::exists(d / "x"));
        fs::remove_all(d / "a");
        fs::remove_all(d / "b");
    }
    // Other formats open with their listing.
    lancer(d.chemin(), {"zip", "-q", "z.zip", "exterieur/cible"});
    auto z = ouvrir_archive_pour_extraction(d / "z.zip");
    ASSERT_TRUE(z);
    EXPECT_FALSE(z->liste_differee);
    EXPECT_EQ(z->entrees.size(), 1u);
}

// Members one after the other, headers with every optional field, and damaged trailers.
TEST(ExtractionDirecte, MembresGzipEtQueuesVerifiees) {
    DossierTemporaire d;
    python(R"(
import gzip, sys, struct, zlib
d = sys.argv[1]
un = gzip.compress(b"premier " * 5000, mtime=0)
deux = gzip.compress(b"second", mtime=0)
open(d + "/deux.gz", "wb").write(un + deux)
# FEXTRA, FNAME, FCOMMENT and FHCRC all set.
corps = zlib.compressobj(6, zlib.DEFLATED, -15)
brut = corps.compress(b"champs") + corps.flush()
tete = b"\x1f\x8b\x08\x1e" + b"\0" * 6 + b"\x03\0abc" + b"nom\0" + b"note\0" + b"\0\0"
open(d + "/champs.gz", "wb").write(tete + brut + struct.pack("<II", zlib.crc32(b"champs"), 6))
mauvais = bytearray(un); mauvais[-8] ^= 1
open(d + "/crc.gz", "wb").write(bytes(mauvais))
longueur = bytearray(un); longueur[-1] ^= 1
open(d + "/longueur.gz", "wb").write(bytes(longueur))
open(d + "/court.gz", "wb").write(un[:-3])
)",
           {d.chemin().string()});
    std::string premier;
    for (int i = 0; i < 5000; ++i) premier += "premier ";
    EXPECT_EQ(tout_decompresser(d / "deux.gz", CompressionFlux::Gzip), premier + "second");
    EXPECT_EQ(tout_decompresser(d / "champs.gz", CompressionFlux::Gzip), "champs");
    const std::pair<const char*, const char*> abimes[] = {
        {"crc.gz", "corrompue : données gzip abîmées : incorrect data check"},
        {"longueur.gz", "corrompue : données gzip abîmées : incorrect length check"},
        {"court.gz", "tronquee"},
    };
    for (const auto& [nom, texte] : abimes) {
        SCOPED_TRACE(nom);
        std::string erreur;
        tout_decompresser(d / nom, CompressionFlux::Gzip, &erreur);
        EXPECT_EQ(erreur, texte);
    }
}

// What a tar stream declares of its unpacked size, read without going through it: the size
// that checks free space before a one-pass extraction.
TEST(ExtractionDirecte, TailleDeclareeParLeFlux) {
    DossierTemporaire d;
    fs::create_directories(d / "src");
    ecrire_fichier(d / "src/a", std::string(300000, 'a'));
    ecrire_fichier(d / "src/b", std::string(5000000, 'b'));
    lancer(d.chemin(), {"tar", "-cf", "t.tar", "src"});
    const std::uint64_t taille_tar = fs::file_size(d / "t.tar");
    lancer(d.chemin(), {"sh", "-c",
                        "gzip -k t.tar && bzip2 -k t.tar && xz -k t.tar && zstd -q -k t.tar && "
                        "xz -T2 --block-size=1000000 -c t.tar > blocs.tar.xz && "
                        "cat t.tar | zstd -q -c > flux.tar.zst"});
    struct Cas {
        std::string nom;
        std::optional<std::uint64_t> attendu;
    };
    for (const Cas& c : std::vector<Cas>{{"t.tar", taille_tar},
                                         {"t.tar.gz", taille_tar},
                                         {"t.tar.xz", taille_tar},
                                         {"blocs.tar.xz", taille_tar},
                                         {"t.tar.zst", taille_tar},
                                         {"flux.tar.zst", std::nullopt},  // a piped stream says nothing
                                         {"t.tar.bz2", std::nullopt}}) {
        SCOPED_TRACE(c.nom);
        auto l = ouvrir_archive_pour_extraction(d / c.nom);
        ASSERT_TRUE(l) << l.error().texte();
        EXPECT_TRUE(l->liste_differee);
        EXPECT_EQ(l->taille_declaree, c.attendu);
        // The stream is left where a one-pass extraction starts.
        OptionsExtraction o;
        o.destination = d / ("dest-" + c.nom);
        ControleTache ctl;
        auto r = extraire_selection(*l, std::nullopt, o, ctl);
        ASSERT_TRUE(r) << r.error().texte();
        EXPECT_EQ(r->extraits, 2u);
    }
    // Damaged or cut xz tails declare nothing rather than anything.
    std::string xz = lire_fichier(d / "t.tar.xz");
    for (std::size_t coupe : {std::size_t{1}, std::size_t{12}, std::size_t{20}, xz.size() - 1}) {
        std::string fin = xz.substr(0, xz.size() - coupe);
        auto t = taille_index_xz(std::span(reinterpret_cast<const std::uint8_t*>(fin.data()), fin.size()));
        EXPECT_FALSE(t.has_value()) << coupe;
    }
}

namespace {

std::vector<std::string> noms_dans(const fs::path& dossier) {
    std::vector<std::string> r;
    std::error_code ec;
    for (fs::directory_iterator it(dossier, ec), fin; !ec && it != fin; it.increment(ec))
        r.push_back(it->path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
}

} // namespace

// The record a running extraction keeps: left alone while its holder lives, swept once it
// died, removing only its hidden temporary files and the folders it made that are empty.
// Names are noted before they are made; a name found taken is voided and keeps its owner's file.
TEST(ExtractionDirecte, JournalBalayeApresUneMort) {
    DossierTemporaire d;
    const fs::path journaux = d / "journaux";
    ecrire_fichier(d / "plein/.autre.zizuze-part", "à quelqu'un d'autre");
    fs::create_directories(d / "plein/existant");
    // A process that records an extraction and dies without undoing anything; the last
    // temporary name is noted and the process dies before making it.
    auto mourir_en_extrayant = [&](const fs::path& dest, const std::vector<fs::path>& temporaires) {
        pid_t p = ::fork();
        if (p == 0) {
            auto j = JournalExtraction::ouvrir(journaux, d / "a.zip", dest);
            if (!j) ::_exit(1);
            j->noter_dossier(dest);
            ::mkdir(dest.c_str(), 0777);
            j->noter_dossier(dest / "existant");
            if (::mkdir((dest / "existant").c_str(), 0777) != 0) j->oublier(dest / "existant");
            j->noter_temporaire(dest / ".autre.zizuze-part");
            if (fs::exists(dest / ".autre.zizuze-part")) j->oublier(dest / ".autre.zizuze-part");
            for (const auto& t : temporaires) {
                j->noter_temporaire(t);
                if (&t != &temporaires.back()) ::close(::open(t.c_str(), O_WRONLY | O_CREAT, 0666));
            }
            ::_exit(0);
        }
        int statut = 0;
        ASSERT_EQ(::waitpid(p, &statut, 0), p);
        ASSERT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0);
    };
    mourir_en_extrayant(d / "plein", {d / "plein/.a.zizuze-part", d / "plein/.b.2.zizuze-part", d / "plein/.c.zizuze-part"});
    ecrire_fichier(d / "plein/fini.txt", "fini");
    mourir_en_extrayant(d / "vide", {d / "vide/.a.zizuze-part", d / "vide/.b.zizuze-part"});
    mourir_en_extrayant(d / "visible", {d / "visible/pas-cache.txt", d / "visible/.x.zizuze-part"});  // never a temporary name

    auto vivant = JournalExtraction::ouvrir(journaux, d / "a.zip", d / "vivant");
    ASSERT_TRUE(vivant);
    vivant->noter_dossier(d / "vivant");
    fs::create_directories(d / "vivant");
    ecrire_fichier(d / "vivant/.a.zizuze-part", "x");
    vivant->noter_temporaire(d / "vivant/.a.zizuze-part");

    nettoyer_journaux_extraction(journaux);
    EXPECT_EQ(noms_dans(d / "plein"), (std::vector<std::string>{".autre.zizuze-part", "existant", "fini.txt"}));
    EXPECT_FALSE(fs::exists(d / "vide"));
    EXPECT_TRUE(fs::exists(d / "visible/pas-cache.txt"));
    EXPECT_TRUE(fs::exists(d / "vivant/.a.zizuze-part"));
    EXPECT_EQ(noms_dans(journaux).size(), 1u);  // the live one's record only
    vivant.reset();
    EXPECT_EQ(noms_dans(journaux), std::vector<std::string>{});
}

// A record left by an older version, which noted complete files before their rename: the sweep
// gives them their names after a death, under the first free name, or over the old file when
// they were to replace it. A file shorter than
// noted (cut by a crash), one never noted complete, or a temporary name used again for a file
// that died unfinished, is removed.
TEST(ExtractionDirecte, JournalPublieLesFichiersAcheves) {
    DossierTemporaire d;
    const fs::path journaux = d / "journaux";
    const fs::path dest = d / "dest";
    fs::create_directories(dest);
    ecrire_fichier(dest / "existe.txt", "ancien");
    ecrire_fichier(dest / "remplace.txt", "ancien");
    pid_t p = ::fork();
    if (p == 0) {
        auto j = JournalExtraction::ouvrir(journaux, d / "a.zip", dest);
        if (!j) ::_exit(1);
        int note = -1;
        for (const auto& e : fs::directory_iterator(journaux))
            if (e.path().extension() == ".journal") note = ::open(e.path().c_str(), O_WRONLY | O_APPEND);
        if (note < 0) ::_exit(3);
        // "A<size>/temporary\0" then "F/final\0" or "R/final\0", as that version wrote them.
        auto noter_acheve = [&](const fs::path& t, const fs::path& f, int taille, bool remplacer) {
            std::string n = "A" + std::to_string(taille) + t.native() + '\0' + (remplacer ? "R" : "F") + f.native() + '\0';
            if (::write(note, n.data(), n.size()) != static_cast<ssize_t>(n.size())) ::_exit(4);
        };
        j->noter_dossier(dest / "sous");
        ::mkdir((dest / "sous").c_str(), 0777);
        auto fichier = [&](const fs::path& temporaire, std::string_view contenu) {
            j->noter_temporaire(temporaire);
            int fd = ::open(temporaire.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (fd < 0 || ::write(fd, contenu.data(), contenu.size()) != static_cast<ssize_t>(contenu.size())) ::_exit(2);
            ::close(fd);
        };
        fichier(dest / "sous/.a.txt.zizuze-part", "complet");
        noter_acheve(dest / "sous/.a.txt.zizuze-part", dest / "sous/a.txt", 7, false);
        fichier(dest / ".court.zizuze-part", "court");
        noter_acheve(dest / ".court.zizuze-part", dest / "court.txt", 10, false);
        fichier(dest / ".existe.txt.zizuze-part", "nouveau");
        noter_acheve(dest / ".existe.txt.zizuze-part", dest / "existe.txt", 7, false);
        fichier(dest / ".remplace.txt.zizuze-part", "nouveau");
        noter_acheve(dest / ".remplace.txt.zizuze-part", dest / "remplace.txt", 7, true);
        // Published in the run, then its temporary name taken again by a file that dies unfinished.
        fichier(dest / ".b.zizuze-part", "publié");
        noter_acheve(dest / ".b.zizuze-part", dest / "b.txt", 7, false);
        ::rename((dest / ".b.zizuze-part").c_str(), (dest / "b.txt").c_str());
        fichier(dest / ".b.zizuze-part", "inachev");
        fichier(dest / ".en-cours.zizuze-part", "inachev");
        ::_exit(0);
    }
    int statut = 0;
    ASSERT_EQ(::waitpid(p, &statut, 0), p);
    ASSERT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0);

    nettoyer_journaux_extraction(journaux);
    EXPECT_EQ(noms_dans(dest), (std::vector<std::string>{"b.txt", "existe (2).txt", "existe.txt", "remplace.txt", "sous"}));
    EXPECT_EQ(noms_dans(dest / "sous"), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(lire_fichier(dest / "sous/a.txt"), "complet");
    EXPECT_EQ(lire_fichier(dest / "existe.txt"), "ancien");
    EXPECT_EQ(lire_fichier(dest / "existe (2).txt"), "nouveau");
    EXPECT_EQ(lire_fichier(dest / "remplace.txt"), "nouveau");
    EXPECT_EQ(lire_fichier(dest / "b.txt"), "publié");
    EXPECT_EQ(noms_dans(journaux), std::vector<std::string>{});
}

// A complete file takes its name at once, so a death leaves hidden only the file being
// written: the sweep removes it and tells which archive and folder were cut and how many files
// kept their names. A file given up during the run (voided) counts neither way.
TEST(ExtractionDirecte, JournalDitCeQuiEstGarde) {
    DossierTemporaire d;
    const fs::path journaux = d / "journaux";
    const fs::path dest = d / "dest";
    fs::create_directories(dest);
    pid_t p = ::fork();
    if (p == 0) {
        auto j = JournalExtraction::ouvrir(journaux, d / "photos.zip", dest);
        if (!j) ::_exit(1);
        auto creer = [&](const fs::path& t) {
            j->noter_temporaire(t);
            int fd = ::open(t.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (fd < 0 || ::write(fd, "complet", 7) != 7) ::_exit(2);
            ::close(fd);
        };
        for (const char* nom : {"a.txt", "b.txt", "a.txt"}) {  // the same temporary name twice
            creer(dest / ("." + std::string(nom) + ".zizuze-part"));
            const fs::path final_ = dest / (std::string(nom) == "b.txt" || !fs::exists(dest / nom) ? nom : "a (2).txt");
            j->noter_acheve(dest / ("." + std::string(nom) + ".zizuze-part"), final_, 7, false);
            ::rename((dest / ("." + std::string(nom) + ".zizuze-part")).c_str(), final_.c_str());
        }
        creer(dest / ".abandon.zizuze-part");
        ::unlink((dest / ".abandon.zizuze-part").c_str());
        j->oublier(dest / ".abandon.zizuze-part");
        creer(dest / ".en-cours.zizuze-part");
        ::_exit(0);
    }
    int statut = 0;
    ASSERT_EQ(::waitpid(p, &statut, 0), p);
    ASSERT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0);
    EXPECT_EQ(noms_dans(dest), (std::vector<std::string>{".en-cours.zizuze-part", "a (2).txt", "a.txt", "b.txt"}));

    auto coupees = nettoyer_journaux_extraction(journaux);
    ASSERT_EQ(coupees.size(), 1u);
    EXPECT_EQ(coupees[0].archive, d / "photos.zip");
    EXPECT_EQ(coupees[0].destination, dest);
    EXPECT_EQ(coupees[0].gardes, 3u);
    EXPECT_EQ(coupees[0].retires, 1u);
    EXPECT_EQ(noms_dans(dest), (std::vector<std::string>{"a (2).txt", "a.txt", "b.txt"}));
    EXPECT_EQ(noms_dans(journaux), std::vector<std::string>{});
    EXPECT_EQ(nettoyer_journaux_extraction(journaux).size(), 0u);  // told once
}

// What the sweep tells kept is what it finds: a file under its final name with the size noted
// for it. A kill between a note and what it notes (a hidden file noted, not yet made; a name
// noted, not yet linked) keeps nothing; a file whose name reached the disk before its bytes
// (a power cut) is told incomplete; a replacement not yet made leaves the user's file as it
// was, its hidden file removed.
TEST(ExtractionDirecte, JournalCompteCeQuiEstSurLeDisque) {
    DossierTemporaire d;
    const fs::path journaux = d / "journaux";
    const fs::path dest = d / "dest";
    fs::create_directories(dest);
    ecrire_fichier(dest / "remplace.txt", "ancien");
    ecrire_fichier(dest / "attend.txt", "ancien");
    pid_t p = ::fork();
    if (p == 0) {
        auto j = JournalExtraction::ouvrir(journaux, d / "a.zip", dest);
        if (!j) ::_exit(1);
        j->noter_temporaire(dest / ".jamais-fait.zizuze-part");
        j->noter_publie(dest / "pas-encore-lie.txt", 7);
        j->noter_publie(dest / "lie.txt", 7);
        ecrire_fichier(dest / "lie.txt", "complet");
        j->noter_publie(dest / "vide.txt", 7);
        ecrire_fichier(dest / "vide.txt", "");
        j->noter_temporaire(dest / ".remplace.txt.zizuze-part");
        ecrire_fichier(dest / ".remplace.txt.zizuze-part", "nouveau");
        j->noter_acheve(dest / ".remplace.txt.zizuze-part", dest / "remplace.txt", 7, true);
        fs::rename(dest / ".remplace.txt.zizuze-part", dest / "remplace.txt");
        j->noter_temporaire(dest / ".attend.txt.zizuze-part");
        ecrire_fichier(dest / ".attend.txt.zizuze-part", "nouveau");
        ::_exit(0);
    }
    int statut = 0;
    ASSERT_EQ(::waitpid(p, &statut, 0), p);
    ASSERT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0);

    auto coupees = nettoyer_journaux_extraction(journaux);
    ASSERT_EQ(coupees.size(), 1u);
    EXPECT_EQ(coupees[0].gardes, 2u);  // lie.txt, remplace.txt
    EXPECT_EQ(coupees[0].abimes, 1u);  // vide.txt
    EXPECT_EQ(coupees[0].retires, 1u); // the replacement of attend.txt
    EXPECT_EQ(noms_dans(dest), (std::vector<std::string>{"attend.txt", "lie.txt", "remplace.txt", "vide.txt"}));
    EXPECT_EQ(lire_fichier(dest / "attend.txt"), "ancien");
    EXPECT_EQ(lire_fichier(dest / "remplace.txt"), "nouveau");
}

// On a file system that renames only by replacing (FUSE ones refuse RENAME_NOREPLACE), a hidden
// file noted complete and about to take its name is given that name by the sweep, not removed;
// a name taken meanwhile keeps its file, the complete one taking the next free name.
TEST(ExtractionDirecte, JournalPublieSansRenommageExclusif) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a FUSE file system (CI runs as root)";
    if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no FUSE on this machine (/dev/fuse)";
    DossierTemporaire d;
    const fs::path image = d / "fuse.img", point = d / "point";
    fs::create_directories(point);
    ecrire_fichier(image, "");
    fs::resize_file(image, 32 << 20);
    ASSERT_EQ(executer({"mkfs.ext4", "-q", "-F", image.string()}).code, 0);
    auto m = executer({"fuse2fs", image.string(), point.string()});
    ASSERT_EQ(m.code, 0) << m.erreurs;
    struct Demonter {
        fs::path p;
        ~Demonter() { executer({"umount", p.string()}); }
    } demonter{point};
    const fs::path journaux = d / "journaux", dest = point / "dest";
    fs::create_directories(dest);
    ecrire_fichier(dest / "pris.txt", "à l'utilisateur");
    pid_t p = ::fork();
    if (p == 0) {
        auto j = JournalExtraction::ouvrir(journaux, d / "a.zip", dest);
        if (!j) ::_exit(1);
        for (const char* nom : {"libre.txt", "pris.txt"}) {
            const fs::path cache = dest / ("." + std::string(nom) + ".zizuze-part");
            j->noter_temporaire(cache);
            ecrire_fichier(cache, "complet");
            j->noter_acheve(cache, dest / nom, 7, false);
        }
        ::_exit(0);  // killed before either rename
    }
    int statut = 0;
    ASSERT_EQ(::waitpid(p, &statut, 0), p);
    ASSERT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0);
    auto coupees = nettoyer_journaux_extraction(journaux);
    ASSERT_EQ(coupees.size(), 1u);
    EXPECT_EQ(coupees[0].gardes, 2u);
    EXPECT_EQ(coupees[0].retires, 0u);
    EXPECT_EQ(noms_dans(dest), (std::vector<std::string>{"libre.txt", "pris (2).txt", "pris.txt"}));
    EXPECT_EQ(lire_fichier(dest / "libre.txt"), "complet");
    EXPECT_EQ(lire_fichier(dest / "pris.txt"), "à l'utilisateur");
    EXPECT_EQ(lire_fichier(dest / "pris (2).txt"), "complet");
}
