// Zip repair: archives cut, damaged or partly encrypted are rebuilt from their local
// headers; the result is checked by unzip and 7zz and read back by our reader.
#include "outils.hpp"

#include "archives_coeur/reparation.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

namespace zizuze::archives::test {
namespace {

void verifier_par_les_outils(const fs::path& zip) {
    auto u = executer({"unzip", "-tq", zip.string()});
    EXPECT_EQ(u.code, 0) << u.sortie << u.erreurs;
    auto s = executer({"7zz", "t", zip.string()});
    EXPECT_EQ(s.code, 0) << s.sortie << s.erreurs;
}

TEST(ReparationZip, ArchiveCoupeeDeCentOctets) {
    DossierTemporaire d("rep-coupe");
    const fs::path src = d / "src";
    arbre_sources(src);
    lancer(src, {"zip", "-qr", "../a.zip", "."});
    fs::resize_file(d / "a.zip", fs::file_size(d / "a.zip") - 100);
    ControleTache controle;
    auto r = reparer_zip(d / "a.zip", d / "r.zip", controle);
    ASSERT_TRUE(r) << r.error().texte();
    EXPECT_EQ(r->sauves, 4u);
    EXPECT_EQ(r->total, 4u);
    EXPECT_TRUE(r->perdus.empty());
    EXPECT_EQ(r->sortie, d / "r.zip");
    EXPECT_EQ(controle.octets_total.load(), 2 * fs::file_size(d / "a.zip"));
    EXPECT_FALSE(fs::exists(d / ".r.zip.zizuze-part"));
    verifier_par_les_outils(d / "r.zip");
    lancer(d.chemin(), {"unzip", "-q", "r.zip", "-d", "x"});
    EXPECT_EQ(empreintes(d / "x"), empreintes(src));

    // A link planted at the temporary name is left alone, and so is what it points to.
    ecrire(d / "victime.txt", "intact");
    fs::create_symlink(d / "victime.txt", d / ".r2.zip.zizuze-part");
    ASSERT_TRUE(reparer_zip(d / "a.zip", d / "r2.zip", controle));
    EXPECT_TRUE(zizuze::test::lire_fichier(d / "victime.txt") == "intact");
    EXPECT_TRUE(fs::is_symlink(d / ".r2.zip.zizuze-part"));
    verifier_par_les_outils(d / "r2.zip");
}

// The intact central directory counts the folder entry too.
TEST(ReparationZip, ArchiveIntacteAvecDossier) {
    DossierTemporaire d("rep-intacte");
    for (const char* n : {"a", "b", "c"}) ecrire(d / "src" / "dos" / n, std::string(3000, n[0]));
    lancer(d / "src", {"zip", "-qr", "../a.zip", "dos"});
    ControleTache controle;
    auto r = reparer_zip(d / "a.zip", d / "r.zip", controle);
    ASSERT_TRUE(r) << r.error().texte();
    EXPECT_EQ(r->sauves, 3u);
    EXPECT_EQ(r->total, 4u);
    auto json = rapport_reparation_json(*r);
    EXPECT_EQ(json.dump(), "{\"chiffres\":0,\"perdus\":[],\"sauves\":3,\"sortie\":\"" + (d / "r.zip").string() + "\",\"total\":4}");
    verifier_par_les_outils(d / "r.zip");
    auto liste = ouvrir_archive(d / "r.zip");
    ASSERT_TRUE(liste);
    Recu recu = tout_lire(*liste);
    EXPECT_EQ(recu.donnees["dos/b"], std::string(3000, 'b'));
}

TEST(ReparationZip, EntreesChiffreesEtAbimeesPerdues) {
    DossierTemporaire d("rep-perdus");
    const fs::path src = d / "src";
    ecrire(src / "un.txt", std::string(20000, '1'));
    ecrire(src / "deux.bin", aleatoire(60000, 2));
    ecrire(src / "trois.txt", std::string(20000, '3'));
    ecrire(src / "secret.txt", "chut");
    lancer(src, {"zip", "-q", "-0", "../a.zip", "un.txt", "deux.bin", "trois.txt"});
    lancer(src, {"zip", "-q", "-P", "x", "../a.zip", "secret.txt"});
    {
        std::fstream f(d / "a.zip", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(20000 + 30 + 6 + 30000);  // inside deux.bin's data
        f.put('\x42');
    }
    ControleTache controle;
    auto r = reparer_zip(d / "a.zip", d / "r.zip", controle);
    ASSERT_TRUE(r) << r.error().texte();
    EXPECT_EQ(r->sauves, 2u);
    EXPECT_EQ(r->total, 4u);
    EXPECT_EQ(r->chiffres, 1u);
    EXPECT_EQ(r->perdus, (std::vector<std::string>{"deux.bin", "secret.txt"}));
    verifier_par_les_outils(d / "r.zip");
}

// Local headers of the raw builder: methods, names and the data descriptor forms.
TEST(ReparationZip, CasLimitesDesEntetes) {
    DossierTemporaire d("rep-limites");
    python(std::string(constructeur_zip) + R"PY(
import struct, zlib
def local(nom, donnees, methode=0, drapeaux=0, date=0x5021, crc=None, taille=None):
    crc = zlib.crc32(donnees) if crc is None else crc
    t = len(donnees) if taille is None else taille
    return struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, drapeaux, methode, 0, date, crc, t, t, len(nom), 0) + nom + donnees
corps = local(b'n' * 1024, b'long')            # 1024 bytes: kept
corps += local(b'm' * 1025, b'trop long')      # 1025 bytes: ignored
corps += local(b'cent.txt', b'x', methode=100) # method 100: ignored
corps += local(b'douze.txt', b'x', methode=12) # lost, not supported
corps += local(b'chiffre.txt', b'x', methode=99, drapeaux=1)
corps += local(b'date.txt', b'jour zero', date=0)
corps += local(b'double.txt', b'premier')
corps += local(b'double.txt', b'second')
d16 = b'seize octets !!'
corps += local(b'desc16.txt', d16, drapeaux=8, crc=0, taille=0) + struct.pack('<IIII', 0x08074b50, zlib.crc32(d16), len(d16), len(d16))
d24 = b'vingt-quatre'
corps += local(b'desc24.txt', d24, drapeaux=8, crc=0, taille=0) + struct.pack('<IIQQ', 0x08074b50, zlib.crc32(d24), len(d24), len(d24))
c = zlib.compressobj(6, zlib.DEFLATED, -15); dz = c.compress(b'gonfle' * 1000) + c.flush()
corps += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0x5021, zlib.crc32(b'gonfle' * 1000), len(dz), 10, 9, 0) + b'ment.txt1' + dz
corps += local(b'coupe.txt', b'')[:-0 or None]
c = zlib.compressobj(6, zlib.DEFLATED, -15); dz = c.compress(b'fin' * 5000) + c.flush()
corps += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0x5021, zlib.crc32(b'fin' * 5000), len(dz), 15000, 9, 0) + b'fin.txt00' + dz[:len(dz) // 2]
open(sys.argv[1], 'wb').write(corps + b'PK\x03\x04' + b'\0' * 10)
)PY",
           {(d / "l.zip").string()});
    ControleTache controle;
    auto r = reparer_zip(d / "l.zip", d / "r.zip", controle);
    ASSERT_TRUE(r) << r.error().texte();
    EXPECT_EQ(r->perdus, (std::vector<std::string>{"douze.txt", "chiffre.txt", "desc24.txt", "ment.txt1", "fin.txt00"}));
    EXPECT_EQ(r->chiffres, 1u);
    EXPECT_EQ(r->sauves, 5u);   // n…, date, double (first), desc16, coupe (empty)
    EXPECT_EQ(r->total, 11u);   // the second double counts, the dropped ones do not
    verifier_par_les_outils(d / "r.zip");
    auto liste = ouvrir_archive(d / "r.zip");
    ASSERT_TRUE(liste) << liste.error().texte();
    Recu recu = tout_lire(*liste);
    EXPECT_EQ(recu.donnees["double.txt"], "premier");
    EXPECT_EQ(recu.donnees["desc16.txt"], "seize octets !!");
    EXPECT_EQ(recu.donnees[std::string(1024, 'n')], "long");
    for (const auto& e : liste->entrees)
        if (e.chemin == "date.txt") {
            EXPECT_EQ(e.date, 315532800);  // 1980-01-01
        }
}

// A deflated entry is fed its declared compressed size even when signatures lie inside it:
// a zip put into a zip with stored deflate blocks holds its own headers as they are, and the
// outer entry is repaired whole (the inner entries come out as well).
TEST(ReparationZip, ZipDansUnZipDeflateRepareEntier) {
    DossierTemporaire d("rep-interne");
    python(R"PY(
import io, struct, sys, zipfile, zlib
tampon = io.BytesIO()
with zipfile.ZipFile(tampon, 'w') as z: z.writestr('dedans.txt', 'contenu interne')
interne = tampon.getvalue()
def local(nom, contenu, niveau):
    c = zlib.compressobj(niveau, zlib.DEFLATED, -15); comp = c.compress(contenu) + c.flush()
    return struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0x5021, zlib.crc32(contenu), len(comp), len(contenu), len(nom), 0) + nom + comp
open(sys.argv[1], 'wb').write(local(b'interne.zip', interne, 0) + local(b'fin.txt', b'fin' * 5000, 6))
open(sys.argv[2], 'wb').write(interne)
)PY",
           {(d / "b.zip").string(), (d / "interne.zip").string()});
    ControleTache controle;
    auto r = reparer_zip(d / "b.zip", d / "r.zip", controle);
    ASSERT_TRUE(r) << r.error().texte();
    EXPECT_TRUE(r->perdus.empty());
    EXPECT_EQ(r->sauves, 3u);
    auto liste = ouvrir_archive(d / "r.zip");
    ASSERT_TRUE(liste) << liste.error().texte();
    Recu recu = tout_lire(*liste);
    EXPECT_TRUE(recu.donnees["interne.zip"] == zizuze::test::lire_fichier(d / "interne.zip"));
    EXPECT_EQ(recu.donnees["dedans.txt"], "contenu interne");
    EXPECT_EQ(recu.donnees["fin.txt"].size(), 15000u);
}

TEST(ReparationZip, AnnulationNeLaisseRien) {
    DossierTemporaire d("rep-annule");
    arbre_sources(d / "src", 3000000);
    lancer(d / "src", {"zip", "-qr", "../a.zip", "."});
    ecrire(d / "r.zip", "ancien");
    ControleTache controle;
    controle.annule = true;
    auto r = reparer_zip(d / "a.zip", d / "r.zip", controle);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "annule");
    EXPECT_FALSE(fs::exists(d / ".r.zip.zizuze-part"));
    EXPECT_EQ(zizuze::test::lire_fichier(d / "r.zip"), "ancien");
}

// What holds no zip at all is refused, and nothing is written: random bytes, an empty file,
// headers cut short or with nothing after their signature.
TEST(ReparationZip, SansStructureZipRefuse) {
    struct Cas {
        const char* nom;
        std::string octets;
    };
    const Cas cas[] = {
        {"aléatoire", aleatoire(5000, 1).replace(0, 2, "xx")},
        {"vide", ""},
        {"en-tête coupé", std::string("PK\x03\x04\x14\x00\x00\x00", 8)},
        {"en-tête sans nom", std::string("PK\x03\x04", 4) + std::string(26, '\0') + aleatoire(200, 2)},
        {"annuaire coupé", std::string("PK\x01\x02", 4) + aleatoire(40, 3)},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        DossierTemporaire d("rep-vide");
        ecrire(d / "n.zip", c.octets);
        ControleTache controle;
        auto r = reparer_zip(d / "n.zip", d / "r.zip", controle);
        ASSERT_FALSE(r) << r->sauves << "/" << r->total;
        EXPECT_EQ(r.error().code(), "non-pris-en-charge") << r.error().texte();
        std::vector<std::string> noms;
        for (const auto& e : fs::directory_iterator(d.chemin())) noms.push_back(e.path().filename().string());
        EXPECT_EQ(noms, std::vector<std::string>{"n.zip"});
    }
}

TEST(ReparationZip, CheminIllisible) {
    DossierTemporaire d("rep-absent");
    ControleTache controle;
    auto r = reparer_zip(d / "absent.zip", d / "r.zip", controle);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "es");
}

} // namespace
} // namespace zizuze::archives::test
