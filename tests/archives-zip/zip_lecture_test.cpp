// Zip reading against archives made by 7zz, zip and a raw builder: every method and
// cipher extracts to the same bytes; failures come out as the engine's errors.
#include "outils.hpp"

#include "archives_coeur/zip/lecteur.hpp"

#include <fstream>

namespace zizuze::archives::test {
namespace {

struct CasOutil {
    const char* nom;
    std::vector<std::string> commande;  // run in the sources folder, archive "../a.zip"
    std::optional<std::string> mdp;
};

class LectureZip : public ::testing::TestWithParam<CasOutil> {};

TEST_P(LectureZip, ListeEtExtraitLesMemesOctets) {
    const CasOutil& cas = GetParam();
    DossierTemporaire d("zip-lecture");
    const fs::path src = d / "src";
    arbre_sources(src);
    lancer(src, cas.commande);
    auto liste = ouvrir_archive(d / "a.zip", cas.mdp);
    ASSERT_TRUE(liste) << liste.error().texte();
    EXPECT_EQ(liste->format, FormatArchive::Zip);
    std::set<std::string> noms;
    for (const auto& e : liste->entrees) noms.insert(e.chemin);
    for (const char* attendu : {"texte.txt", "binaire.bin", "sous/profond/note.md", "vide.txt"})
        EXPECT_TRUE(noms.contains(attendu)) << attendu;

    OptionsExtraction o;
    o.destination = d / "x";
    ControleTache controle;
    auto r = extraire_selection(*liste, std::nullopt, o, controle);
    ASSERT_TRUE(r) << r.error().texte();
    EXPECT_TRUE(r->erreurs.empty()) << r->erreurs.front().first << " " << r->erreurs.front().second;
    EXPECT_EQ(empreintes(d / "x"), empreintes(src));
}

INSTANTIATE_TEST_SUITE_P(
    Outils, LectureZip,
    ::testing::Values(
        CasOutil{"deflate64", {"7zz", "a", "-tzip", "-mm=Deflate64", "../a.zip", "."}, std::nullopt},
        CasOutil{"bzip2", {"7zz", "a", "-tzip", "-mm=BZip2", "../a.zip", "."}, std::nullopt},
        CasOutil{"lzma", {"7zz", "a", "-tzip", "-mm=LZMA", "../a.zip", "."}, std::nullopt},
        CasOutil{"xz", {"7zz", "a", "-tzip", "-mm=XZ", "../a.zip", "."}, std::nullopt},
        CasOutil{"stocke", {"7zz", "a", "-tzip", "-mm=Copy", "../a.zip", "."}, std::nullopt},
        CasOutil{"aes256", {"7zz", "a", "-tzip", "-mem=AES256", "-pSesame 1", "../a.zip", "."}, "Sesame 1"},
        CasOutil{"aes128_deflate64", {"7zz", "a", "-tzip", "-mm=Deflate64", "-mem=AES128", "-pclef", "../a.zip", "."}, "clef"},
        CasOutil{"zip_deflate", {"zip", "-qr", "../a.zip", "."}, std::nullopt},
        CasOutil{"zip_traditionnel", {"zip", "-qr", "-P", "secret", "../a.zip", "."}, "secret"},
        CasOutil{"zip_flux", {"zip", "-qr", "-fz", "../a.zip", "."}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.nom); });

// Repeats further apart than 32 KiB: the distance codes only deflate64 has.
TEST(LectureZip, Deflate64LonguesDistances) {
    DossierTemporaire d("zip-d64");
    python(R"PY(
import os, random, sys
random.seed(1)
bloc = os.urandom(45000)
parts = []
for i in range(60):
    parts.append(bloc[random.randint(0, 1000):]); parts.append(os.urandom(random.randint(10, 3000)))
open(sys.argv[1], 'wb').write(b''.join(parts))
)PY",
           {(d / "long.bin").string()});
    lancer(d.chemin(), {"7zz", "a", "-tzip", "-mm=Deflate64", "-mx9", "d.zip", "long.bin"});
    auto liste = ouvrir_archive(d / "d.zip");
    ASSERT_TRUE(liste) << liste.error().texte();
    ASSERT_LT(fs::file_size(d / "d.zip"), fs::file_size(d / "long.bin") / 4);
    EXPECT_EQ(tout_lire(*liste).donnees["long.bin"], zizuze::test::lire_fichier(d / "long.bin"));
}

TEST(LectureZip, MembresZstdEtXzEcritsALaMain) {
    DossierTemporaire d("zip-zstd");
    python(std::string(constructeur_zip) +
               "build(sys.argv[1], [(b'z.txt', b'zstd ' * 5000, 93, 0), (b'x.txt', b'xz ' * 7000, 95, 0),"
               " (b's.txt', b'', 0, 0)])",
           {(d / "m.zip").string()});
    auto liste = ouvrir_archive(d / "m.zip");
    ASSERT_TRUE(liste) << liste.error().texte();
    Recu r = tout_lire(*liste);
    EXPECT_TRUE(r.erreurs.empty());
    std::string z, x;
    for (int i = 0; i < 5000; ++i) z += "zstd ";
    for (int i = 0; i < 7000; ++i) x += "xz ";
    EXPECT_EQ(r.donnees["z.txt"], z);
    EXPECT_EQ(r.donnees["x.txt"], x);
    EXPECT_EQ(r.donnees["s.txt"], "");
}

TEST(LectureZip, DecoupeParZipS) {
    DossierTemporaire d("zip-s");
    const fs::path src = d / "src";
    arbre_sources(src, 2500000);  // past two parts of 1 MiB
    lancer(src, {"zip", "-qr", "-0", "-s", "1m", "../a.zip", "."});
    ASSERT_TRUE(fs::exists(d / "a.z01"));
    ASSERT_TRUE(fs::exists(d / "a.z02"));
    auto liste = ouvrir_archive(d / "a.z01");
    ASSERT_TRUE(liste) << liste.error().texte();
    EXPECT_EQ(liste->volumes.size(), 3u);
    OptionsExtraction o;
    o.destination = d / "x";
    ControleTache controle;
    auto r = extraire_selection(*liste, std::nullopt, o, controle);
    ASSERT_TRUE(r) << r.error().texte();
    EXPECT_EQ(empreintes(d / "x"), empreintes(src));

    // The last part gone: the set is incomplete.
    fs::remove(d / "a.zip");
    auto manque = ouvrir_archive(d / "a.z01");
    ASSERT_FALSE(manque);
    EXPECT_EQ(manque.error().code(), "volume-manquant");
}

TEST(LectureZip, DecoupeEnTranchesPar7zz) {
    DossierTemporaire d("zip-v");
    const fs::path src = d / "src";
    arbre_sources(src, 300000);
    lancer(src, {"7zz", "a", "-tzip", "-v100k", "../a.zip", "."});
    auto liste = ouvrir_archive(d / "a.zip.001");
    ASSERT_TRUE(liste) << liste.error().texte();
    EXPECT_GE(liste->volumes.size(), 3u);
    OptionsExtraction o;
    o.destination = d / "x";
    ControleTache controle;
    ASSERT_TRUE(extraire_selection(*liste, std::nullopt, o, controle));
    EXPECT_EQ(empreintes(d / "x"), empreintes(src));
}

TEST(LectureZip, MotsDePasseManquantsEtFaux) {
    DossierTemporaire d("zip-mdp");
    const fs::path src = d / "src";
    ecrire(src / "clair.txt", "en clair");
    ecrire(src / "secret.txt", std::string(50000, 's'));
    lancer(src, {"zip", "-q", "-P", "bon", "../t.zip", "secret.txt"});
    lancer(src, {"zip", "-q", "../t.zip", "clair.txt"});
    lancer(src, {"7zz", "a", "-tzip", "-mem=AES256", "-pbon", "../a.zip", "secret.txt"});

    // No password: the plain entry extracts, the encrypted one asks for it.
    auto sans = ouvrir_archive(d / "t.zip");
    ASSERT_TRUE(sans);
    Recu r = tout_lire(*sans);
    EXPECT_EQ(r.donnees["clair.txt"], "en clair");
    EXPECT_EQ(r.erreurs["secret.txt"], "mot-de-passe-requis");

    for (const char* archive : {"t.zip", "a.zip"}) {
        auto faux = ouvrir_archive(d / archive, std::string("mauvais"));
        ASSERT_TRUE(faux);
        EXPECT_EQ(tout_lire(*faux).erreurs["secret.txt"], "mot-de-passe-faux") << archive;
        auto bon = ouvrir_archive(d / archive, std::string("bon"));
        ASSERT_TRUE(bon);
        EXPECT_EQ(tout_lire(*bon).donnees["secret.txt"], std::string(50000, 's')) << archive;
    }
}

// With AES the password is checked on its own, so damaged data is told from a wrong password.
TEST(LectureZip, DonneesAesAbimeesNeSontPasUnMauvaisMotDePasse) {
    DossierTemporaire d("zip-aes-abime");
    ecrire(d / "src" / "f.bin", aleatoire(100000, 9));
    lancer(d / "src", {"7zz", "a", "-tzip", "-mem=AES256", "-mx0", "-pbon", "../a.zip", "f.bin"});
    {
        // One bit turned: the encrypted bytes change with 7zz's random salt, so a fixed value
        // written there would be the byte already there once in 256 runs.
        std::fstream f(d / "a.zip", std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(50000);
        const char octet = static_cast<char>(f.get() ^ 0x01);
        f.seekp(50000);
        f.put(octet);
    }
    auto liste = ouvrir_archive(d / "a.zip", std::string("bon"));
    ASSERT_TRUE(liste);
    std::string erreur = tout_lire(*liste).erreurs["f.bin"];
    EXPECT_TRUE(erreur.starts_with("corrompue")) << erreur;
}

// AE-2 entries carry no CRC: only the authentication code after the data vouches for them,
// and it must be compared even when the decompressor stops at its own end mark.
TEST(LectureZip, CodeAesFalsifieEstCorrompu) {
    for (const char* methode : {"-mm=Deflate", "-mm=Copy"}) {
        DossierTemporaire d("zip-aes-code");
        std::string texte;
        for (int i = 0; i < 3000; ++i) texte += "ligne " + std::to_string(i) + "\n";
        ecrire(d / "src" / "f.txt", texte);
        lancer(d / "src", {"7zz", "a", "-tzip", "-mem=AES256", methode, "-pbon", "../a.zip", "f.txt"});
        auto intacte = ouvrir_archive(d / "a.zip", std::string("bon"));
        ASSERT_TRUE(intacte);
        EXPECT_EQ(tout_lire(*intacte).donnees["f.txt"], texte) << methode;
        // The last byte of the entry's packed data is the last byte of the code.
        python(R"PY(
import struct, sys, zipfile
i = zipfile.ZipFile(sys.argv[1]).infolist()[0]
f = open(sys.argv[1], 'r+b')
f.seek(i.header_offset + 26)
n, m = struct.unpack('<HH', f.read(4))
p = i.header_offset + 30 + n + m + i.compress_size - 1
f.seek(p); b = f.read(1); f.seek(p); f.write(bytes([b[0] ^ 1]))
)PY",
               {(d / "a.zip").string()});
        auto liste = ouvrir_archive(d / "a.zip", std::string("bon"));
        ASSERT_TRUE(liste);
        Recu r = tout_lire(*liste);
        EXPECT_FALSE(r.donnees.contains("f.txt")) << methode;
        EXPECT_EQ(r.erreurs["f.txt"], "corrompue : authentification des données chiffrées") << methode;
    }
}

// What an entry's reader gives never depends on what the caller's buffer held before (the
// copy buffer is not cleared): above all, a damaged entry read into a buffer that still holds
// the sound bytes must not come out as sound.
TEST(LectureZip, IssueIndependanteDuContenuDuTampon) {
    DossierTemporaire d("zip-tampon");
    std::string texte;
    for (int i = 0; i < 3000; ++i) texte += "ligne " + std::to_string(i) + "\n";
    const std::map<std::string, std::string> sains = {{"f.txt", texte}, {"f.bin", aleatoire(100000, 5)}};
    for (const auto& [nom, contenu] : sains) ecrire(d / "src" / nom, contenu);
    for (const char* methode : {"-mm=Copy", "-mm=Deflate", "-mm=Deflate64", "-mm=BZip2", "-mm=LZMA", "-mm=XZ"}) {
        fs::remove(d / "a.zip");
        lancer(d / "src", {"7zz", "a", "-tzip", "-mem=AES256", methode, "-pbon", "../a.zip", "f.txt", "f.bin"});
        const std::string sain = zizuze::test::lire_fichier(d / "a.zip");
        for (const std::size_t pos : {std::size_t{0}, sain.size() / 5, sain.size() / 2, sain.size() - 300}) {
            std::string octets = sain;
            if (pos != 0) octets[pos] = static_cast<char>(octets[pos] ^ 0x33);
            FluxMemoire flux(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size()));
            auto archive = ArchiveZip::ouvrir(flux);
            ASSERT_TRUE(archive) << methode;
            for (std::size_t i = 0; i < archive->entrees().size(); ++i) {
                const std::string& attendu = sains.at(archive->entrees()[i].nom);
                // Filled with zeros, with ones, then with the sound bytes of the same offset.
                std::optional<std::string> premiere;
                for (const int remplissage : {0x00, 0xFF, -1}) {
                    auto lecteur = archive->ouvrir_entree(flux, i, std::string("bon"));
                    std::string issue;
                    if (!lecteur) {
                        issue = "ouverture";
                    } else {
                        std::vector<std::uint8_t> tampon(5000);
                        for (;;) {
                            for (std::size_t k = 0; k < tampon.size(); ++k)
                                tampon[k] = remplissage >= 0 ? static_cast<std::uint8_t>(remplissage)
                                          : issue.size() + k < attendu.size() ? static_cast<std::uint8_t>(attendu[issue.size() + k])
                                                                              : 0;
                            auto n = (*lecteur)->lire(tampon);
                            if (!n) {
                                issue += "|" + n.error().texte();
                                break;
                            }
                            if (*n == 0) break;
                            issue.append(reinterpret_cast<const char*>(tampon.data()), *n);
                        }
                    }
                    if (pos == 0) {
                        EXPECT_EQ(issue, attendu) << methode;
                    }
                    if (!premiere) premiere = issue;
                    EXPECT_EQ(issue, *premiere) << methode << " octet " << pos << " entrée " << i << " remplissage " << remplissage;
                }
            }
        }
    }
}

TEST(LectureZip, CrcFauxSansChiffrementEstCorrompu) {
    DossierTemporaire d("zip-crc");
    ecrire(d / "src" / "f.bin", aleatoire(100000, 4));
    lancer(d / "src", {"zip", "-q", "-0", "../a.zip", "f.bin"});
    {
        std::fstream f(d / "a.zip", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(40000);
        f.put('\x01');
    }
    auto liste = ouvrir_archive(d / "a.zip");
    ASSERT_TRUE(liste);
    EXPECT_EQ(tout_lire(*liste).erreurs["f.bin"], "corrompue : somme de contrôle");
}

TEST(LectureZip, ArchiveCoupeeEstTronquee) {
    DossierTemporaire d("zip-coupe");
    arbre_sources(d / "src");
    lancer(d / "src", {"zip", "-qr", "../a.zip", "."});
    fs::resize_file(d / "a.zip", fs::file_size(d / "a.zip") - 100);
    auto liste = ouvrir_archive(d / "a.zip");
    ASSERT_FALSE(liste);
    EXPECT_EQ(liste.error().code(), "tronquee");
}

TEST(LectureZip, MethodeInconnue) {
    DossierTemporaire d("zip-methode");
    python(std::string(constructeur_zip) + "build(sys.argv[1], [(b'a.txt', b'abc', 200, 0), (b'b.txt', b'def', 0, 0)])",
           {(d / "m.zip").string()});
    auto liste = ouvrir_archive(d / "m.zip");
    ASSERT_TRUE(liste);
    Recu r = tout_lire(*liste);
    EXPECT_EQ(r.erreurs["a.txt"], "non-pris-en-charge : méthode 200");
    EXPECT_EQ(r.donnees["b.txt"], "def");
}

// The extraction reads the central directory the listing read, as long as the archive is the
// one listed: rewritten since (same layout, other bytes, even with its old modification time),
// it is read again and extracts what it holds now.
TEST(LectureZip, RepertoireDeLaListeTantQueLArchiveEstLaMeme) {
    DossierTemporaire d("zip-repertoire");
    const std::string chemin = (d / "a.zip").string();
    python(std::string(constructeur_zip) +
               "build(sys.argv[1], [(b'a.txt', b'premier contenu', 0, 0), (b'sous/', b'', 0, 0), "
               "(b'sous/b.txt', b'second contenu ' * 40, 8, 0), (b'c.txt', b'dernier', 0, 0)])",
           {chemin});
    auto liste = ouvrir_archive(d / "a.zip");
    ASSERT_TRUE(liste) << liste.error().texte();
    ASSERT_EQ(liste->entrees.size(), 4u);
    std::string second;
    for (int i = 0; i < 40; ++i) second += "second contenu ";
    const std::map<std::string, std::string> attendu{{"a.txt", "premier contenu"}, {"sous/b.txt", second},
                                                     {"c.txt", "dernier"}};
    for (int tour = 0; tour < 2; ++tour) {
        Recu r = tout_lire(*liste);
        EXPECT_TRUE(r.erreurs.empty());
        EXPECT_EQ(r.donnees, attendu);
    }
    OptionsExtraction o;
    o.destination = d / "x";
    ControleTache controle;
    auto x = extraire_selection(*liste, std::nullopt, o, controle);
    ASSERT_TRUE(x) << x.error().texte();
    EXPECT_EQ(x->extraits, 3u);
    EXPECT_EQ(zizuze::test::lire_fichier(d / "x" / "sous" / "b.txt"), second);

    python(std::string(constructeur_zip) + R"PY(
import os
avant = os.stat(sys.argv[1])
build(sys.argv[1], [(b'a.txt', b'PREMIER CONTENU', 0, 0), (b'sous/', b'', 0, 0),
                    (b'sous/b.txt', b'SECOND CONTENU ' * 40, 0, 0), (b'c.txt', b'DERNIER', 0, 0)])
os.utime(sys.argv[1], ns=(avant.st_atime_ns, avant.st_mtime_ns))
)PY",
           {chemin});
    Recu r = tout_lire(*liste);
    EXPECT_TRUE(r.erreurs.empty()) << r.erreurs.begin()->first << " " << r.erreurs.begin()->second;
    EXPECT_EQ(r.donnees["a.txt"], "PREMIER CONTENU");
    EXPECT_EQ(r.donnees["c.txt"], "DERNIER");
}

// A directory record whose local header is not where it says: that entry fails the same way
// from the listing's directory as from one read again, and the others extract.
TEST(LectureZip, EnTeteLocalAbsentRefuseLaSeuleEntree) {
    DossierTemporaire d("zip-entete");
    python(std::string(constructeur_zip) + R"PY(
build(sys.argv[1], [(b'a.txt', b'un', 0, 0), (b'b.txt', b'deux', 8, 0), (b'c.txt', b'trois', 0, 0)])
b = bytearray(open(sys.argv[1], 'rb').read())
b[b.find(b'PK\x03\x04', 1)] = ord('Q')  # the second local header loses its signature
open(sys.argv[1], 'wb').write(b)
)PY",
           {(d / "e.zip").string()});
    auto liste = ouvrir_archive(d / "e.zip");
    ASSERT_TRUE(liste) << liste.error().texte();
    ListeArchive relue = *liste;
    relue.etat_format.reset();
    for (const ListeArchive* l : {&*liste, &relue}) {
        Recu r = tout_lire(*l);
        EXPECT_EQ(r.erreurs, (std::map<std::string, std::string>{{"b.txt", "corrompue : en-tête local introuvable"}}));
        EXPECT_EQ(r.donnees, (std::map<std::string, std::string>{{"a.txt", "un"}, {"c.txt", "trois"}}));
    }
}

// Two directory records sharing one local header: the overlap of the quoting zip bombs.
TEST(LectureZip, EntreesSuperposeesRefusees) {
    DossierTemporaire d("zip-bombe");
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
           {(d / "b.zip").string()});
    auto liste = ouvrir_archive(d / "b.zip");
    ASSERT_FALSE(liste);
    EXPECT_EQ(liste.error().code(), "corrompue");
    EXPECT_NE(liste.error().detail().find("superposées"), std::string::npos);
}

// Sizes and counts from the records only bound reads: a lying directory neither allocates
// what it claims nor lets an entry grow past its declared size.
TEST(LectureZip, TaillesAnnonceesMenteuses) {
    DossierTemporaire d("zip-mensonge");
    python(std::string(constructeur_zip) + R"PY(
build(sys.argv[1], [(b'gros.txt', b'x' * 100000, 8, 0)])
b = bytearray(open(sys.argv[1], 'rb').read())
c = b.find(b'PK\x01\x02')
struct.pack_into('<I', b, c + 24, 10)        # declared unpacked size: 10 bytes
e = b.find(b'PK\x05\x06')
struct.pack_into('<HH', b, e + 8, 0xFFFF, 0xFFFF)  # 65535 records announced
open(sys.argv[1], 'wb').write(b)
)PY",
           {(d / "m.zip").string()});
    auto liste = ouvrir_archive(d / "m.zip");
    ASSERT_TRUE(liste) << liste.error().texte();
    ASSERT_EQ(liste->entrees.size(), 1u);
    EXPECT_EQ(tout_lire(*liste).erreurs["gros.txt"], "taille-mentie");
}

TEST(LectureZip, CommentaireDoublonsLiensEtDossiers) {
    DossierTemporaire d("zip-divers");
    python(R"PY(
import zipfile, sys, warnings
warnings.simplefilter('ignore')
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.comment = b'caf\x82'
    z.writestr('a.txt', 'un')
    z.writestr('a.txt', 'deux')
    z.writestr('dossier/', '')
    i = zipfile.ZipInfo('lien')
    i.create_system = 3
    i.external_attr = (0o120777 << 16)
    z.writestr(i, 'a.txt')
)PY",
           {(d / "m.zip").string()});
    auto liste = ouvrir_archive(d / "m.zip");
    ASSERT_TRUE(liste) << liste.error().texte();
    EXPECT_EQ(liste->commentaire.value_or(""), "café");
    EXPECT_TRUE(liste->doublons);
    ASSERT_EQ(liste->entrees.size(), 3u);
    EXPECT_TRUE(liste->entrees[1].dossier);
    EXPECT_TRUE(liste->entrees[2].lien);
    EXPECT_FALSE(liste->entrees[0].lien);
}

// The Unicode path field names the entry only when its checksum is that of the stored name.
TEST(LectureZip, CheminUnicodeSeulementSiSaSommeConcorde) {
    DossierTemporaire d("zip-unicode");
    python(R"PY(
import zipfile, sys, struct, zlib
def champ(stocke, unicode, juste=True):
    crc = zlib.crc32(stocke) if juste else zlib.crc32(stocke) ^ 1
    donnees = b'\x01' + struct.pack('<I', crc) + unicode.encode('utf-8')
    return struct.pack('<HH', 0x7075, len(donnees)) + donnees
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    i = zipfile.ZipInfo('cafe.txt')
    i.extra = champ(b'cafe.txt', 'café.txt')
    z.writestr(i, 'un')
    i = zipfile.ZipInfo('renomme.txt')
    i.extra = champ(b'renomme.txt', 'ancien.txt', juste=False)
    z.writestr(i, 'deux')
)PY",
           {(d / "u.zip").string()});
    auto liste = ouvrir_archive(d / "u.zip");
    ASSERT_TRUE(liste) << liste.error().texte();
    ASSERT_EQ(liste->entrees.size(), 2u);
    EXPECT_EQ(liste->entrees[0].chemin, "café.txt");
    EXPECT_EQ(liste->entrees[1].chemin, "renomme.txt");
}

// Folders marked by their MS-DOS attributes only (no trailing slash) are folders, with the
// files under them extracted inside.
TEST(LectureZip, DossiersMarquesParLeursAttributs) {
    DossierTemporaire d("zip-attributs");
    python(R"PY(
import zipfile, sys
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    i = zipfile.ZipInfo('rep')
    i.create_system = 0
    i.external_attr = 0x10
    z.writestr(i, b'')
    i = zipfile.ZipInfo('rep/sous')
    i.create_system = 3
    i.external_attr = (0o040755 << 16) | 0x10
    z.writestr(i, b'')
    z.writestr('rep/sous/f.txt', 'contenu')
    i = zipfile.ZipInfo('fichier')
    i.create_system = 0
    i.external_attr = 0x20
    z.writestr(i, b'')
)PY",
           {(d / "a.zip").string()});
    auto liste = ouvrir_archive(d / "a.zip");
    ASSERT_TRUE(liste) << liste.error().texte();
    ASSERT_EQ(liste->entrees.size(), 4u);
    EXPECT_TRUE(liste->entrees[0].dossier);
    EXPECT_TRUE(liste->entrees[1].dossier);
    EXPECT_FALSE(liste->entrees[3].dossier);

    OptionsExtraction o;
    o.destination = d / "x";
    ControleTache controle;
    auto r = extraire_selection(*liste, std::nullopt, o, controle);
    ASSERT_TRUE(r) << r.error().texte();
    EXPECT_TRUE(r->erreurs.empty()) << r->erreurs.front().first << " " << r->erreurs.front().second;
    EXPECT_TRUE(fs::is_directory(d / "x/rep/sous"));
    EXPECT_EQ(zizuze::test::lire_fichier(d / "x/rep/sous/f.txt"), "contenu");
    EXPECT_TRUE(fs::is_regular_file(d / "x/fichier"));
}

} // namespace
} // namespace zizuze::archives::test
