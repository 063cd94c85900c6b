// Opening, listing and reading tars of every form and single compressed streams, made by
// GNU tar, bsdtar and the compression tools.
#include "commun.hpp"

#include "archives_coeur/extraction.hpp"
#include "archives_coeur/base/json.hpp"
#include "archives_coeur/lecture.hpp"

#include <fmt/format.h>

using namespace zizuze::archives;
using namespace zizuze::archives::test;

namespace {

const std::string nom_long = std::string(60, 'd') + "/" + std::string(70, 'f') + ".txt";

// A small tree: files, a folder, an empty file, a long name and a symbolic link.
void creer_arbre(const fs::path& racine, bool avec_long) {
    fs::create_directories(racine / "arbre/sous");
    ecrire_fichier(racine / "arbre/a.txt", "bonjour");
    ecrire_fichier(racine / "arbre/sous/b.bin", std::string(300000, 'x') + "fin");
    ecrire_fichier(racine / "arbre/vide", "");
    if (avec_long) {
        fs::create_directories(racine / "arbre" / fs::path(nom_long).parent_path());
        ecrire_fichier(racine / "arbre" / nom_long, "long");
    }
    fs::create_symlink("a.txt", racine / "arbre/lien");
}

const EntreeArchive* trouver(const ListeArchive& l, std::string_view chemin) {
    for (const auto& e : l.entrees)
        if (e.chemin == chemin) return &e;
    return nullptr;
}

std::string contenu(const ListeArchive& l, std::string_view chemin) {
    const EntreeArchive* e = trouver(l, chemin);
    if (!e) return "<absente>";
    ControleTache c;
    auto octets = lire_entree_en_memoire(l, e->index, 1 << 20, c);
    if (!octets) return "<" + octets.error().texte() + ">";
    return std::string(octets->begin(), octets->end());
}

void verifier_arbre(const ListeArchive& l, bool avec_long) {
    const EntreeArchive* a = trouver(l, "arbre/a.txt");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->taille, 7u);
    EXPECT_TRUE(a->date.has_value());
    EXPECT_EQ(contenu(l, "arbre/a.txt"), "bonjour");
    EXPECT_TRUE(contenu(l, "arbre/sous/b.bin") == std::string(300000, 'x') + "fin") << contenu(l, "arbre/sous/b.bin").substr(0, 80);
    EXPECT_EQ(contenu(l, "arbre/vide"), "");
    const EntreeArchive* lien = trouver(l, "arbre/lien");
    ASSERT_TRUE(lien);
    EXPECT_TRUE(lien->lien);
    EXPECT_EQ(lien->piege, Piege::Lien);
    bool dossier_vu = false;
    for (const auto& e : l.entrees)
        if (e.dossier && e.chemin.starts_with("arbre/sous")) dossier_vu = true;
    EXPECT_TRUE(dossier_vu);
    if (avec_long) {
        EXPECT_EQ(contenu(l, "arbre/" + nom_long), "long");
    }
    for (std::size_t i = 0; i < l.entrees.size(); ++i) EXPECT_EQ(l.entrees[i].index, i);
}

// The code of the first failure met while opening and reading every entry, or "ok".
std::string verdict(const fs::path& archive) {
    auto l = ouvrir_archive(archive);
    if (!l) return std::string(l.error().code());
    struct Test final : RecepteurEntrees {
        std::expected<bool, ErreurArchive> commencer_entree(const EntreeArchive&) override { return true; }
        Resultat ecrire_donnees(std::span<const std::uint8_t>) override { return {}; }
        Resultat finir_entree(const EntreeArchive&, const Resultat& r) override { return r; }
    } test;
    ControleTache c;
    auto r = extraire_entrees(*l, std::nullopt, test, c);
    return r ? "ok" : std::string(r.error().code());
}

} // namespace

TEST(TarFormes, GnuPaxUstarV7EtBsdtarSeListentEtSeLisent) {
    struct Cas { std::vector<std::string> commande; bool avec_long; };
    const Cas cas[] = {
        {{"tar", "--format=gnu", "-cf", "x.tar", "arbre"}, true},
        {{"tar", "--format=pax", "-cf", "x.tar", "arbre"}, true},
        {{"tar", "--format=ustar", "-cf", "x.tar", "arbre"}, false},
        {{"tar", "--format=v7", "-cf", "x.tar", "arbre"}, false},
        {{"bsdtar", "-cf", "x.tar", "arbre"}, true},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.commande[1]);
        DossierTemporaire d;
        creer_arbre(d.chemin(), c.avec_long);
        lancer(d.chemin(), c.commande);
        auto l = ouvrir_archive(d / "x.tar");
        ASSERT_TRUE(l) << l.error().texte();
        EXPECT_EQ(l->format, FormatArchive::Tar);
        verifier_arbre(*l, c.avec_long);
    }
}

TEST(TarFormes, NomsUtf8DesEntetesPax) {
    DossierTemporaire d;
    fs::create_directories(d / "é");
    ecrire_fichier(d / "é/ça.txt", "oui");
    lancer(d.chemin(), {"tar", "--format=pax", "-cf", "x.tar", "é"});
    auto l = ouvrir_archive(d / "x.tar");
    ASSERT_TRUE(l) << l.error().texte();
    EXPECT_EQ(contenu(*l, "é/ça.txt"), "oui");
}

TEST(TarCompresses, ChaqueCompressionDonneSonFormatQuelQueSoitLeNom) {
    struct Cas { std::vector<std::string> outil; std::string ext; FormatArchive format; std::string libelle; };
    const Cas cas[] = {
        {{"gzip", "-k"}, ".gz", FormatArchive::TarGz, "tar.gz"},
        {{"bzip2", "-k"}, ".bz2", FormatArchive::TarBz2, "tar.bz2"},
        {{"xz", "-k"}, ".xz", FormatArchive::TarXz, "tar.xz"},
        {{"zstd", "-q", "-k"}, ".zst", FormatArchive::TarZst, "tar.zst"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.ext);
        DossierTemporaire d;
        creer_arbre(d.chemin(), true);
        lancer(d.chemin(), {"tar", "--format=gnu", "-cf", "x.tar", "arbre"});
        auto outil = c.outil;
        outil.push_back("x.tar");
        lancer(d.chemin(), outil);
        fs::rename(d / ("x.tar" + c.ext), d / "x.dat");
        auto l = ouvrir_archive(d / "x.dat");
        ASSERT_TRUE(l) << l.error().texte();
        EXPECT_EQ(l->format, c.format);
        verifier_arbre(*l, true);
        auto json = rapport_liste_json(*l);
        EXPECT_EQ(json["format"], c.libelle);
        EXPECT_EQ(json["reparable"], false);
    }
}

// What parallel zstd writes: a skippable frame before the first frame.
TEST(TarCompresses, TramesSautablesEnTeteDUnTarZst) {
    DossierTemporaire d;
    creer_arbre(d.chemin(), false);
    lancer(d.chemin(), {"tar", "--format=gnu", "-cf", "x.tar", "arbre"});
    lancer(d.chemin(), {"zstd", "-q", "-k", "x.tar"});
    const std::string sautable = std::string("\x50\x2a\x4d\x18\x04\x00\x00\x00", 8) + std::string(4, '\x07');
    ecrire_fichier(d / "p.tar.zst", sautable + sautable + zizuze::test::lire_fichier(d / "x.tar.zst"));
    auto l = ouvrir_archive(d / "p.tar.zst");
    ASSERT_TRUE(l) << l.error().texte();
    EXPECT_EQ(l->format, FormatArchive::TarZst);
    verifier_arbre(*l, false);
}

// Sparse entries are given their holes, also one made only of holes (GNU tar writes no data
// for it); the content has its declared size.
TEST(TarFormes, EntreesCreusesCompleteesParLeursTrous) {
    DossierTemporaire d;
    fs::create_directories(d / "src");
    lancer(d / "src", {"truncate", "-s", "1M", "trous"});
    ecrire_fichier(d / "src/debut", "donnees");
    lancer(d / "src", {"truncate", "-s", "70000", "debut"});
    for (std::string forme : {"gnu", "pax"}) {
        SCOPED_TRACE(forme);
        lancer(d / "src", {"tar", "--sparse", "--format=" + forme, "-cf", "../c.tar", "trous", "debut"});
        auto l = ouvrir_archive(d / "c.tar");
        ASSERT_TRUE(l) << l.error().texte();
        ASSERT_TRUE(trouver(*l, "trous"));
        EXPECT_EQ(trouver(*l, "trous")->taille, 1u << 20);
        // Sizes and first non-zero byte compared, so that a failure stays readable.
        const std::string trous = contenu(*l, "trous"), debut = contenu(*l, "debut");
        EXPECT_EQ(trous.size(), 1u << 20);
        EXPECT_EQ(trous.find_first_not_of('\0'), std::string::npos);
        EXPECT_EQ(debut.size(), 70000u);
        EXPECT_TRUE(debut.starts_with("donnees"));
        EXPECT_EQ(debut.find_first_not_of('\0', 7), std::string::npos);
        EXPECT_EQ(verdict(d / "c.tar"), "ok");
    }
}

// A compressed tar lists at most 1,000,001 entries, however few bytes hold them (the same
// budget bounds the names, see the ISO tests).
TEST(TarCompresses, ListeBorneeEnEntrees) {
    const char* generateur = R"PY(
import sys, zlib
h = bytearray(512)
h[0:1] = b'f'
h[100:108] = b'0000644\x00'; h[108:116] = b'0000000\x00'; h[116:124] = b'0000000\x00'
h[124:136] = b'00000000000\x00'; h[136:148] = b'00000000000\x00'
h[156:157] = b'0'; h[257:265] = b'ustar  \x00'
h[148:156] = b' ' * 8
h[148:156] = b'%06o\x00 ' % sum(h)
z = zlib.compressobj(1, zlib.DEFLATED, 31)
f = open(sys.argv[1], 'wb')
paquet = bytes(h) * 4096
for _ in range(1000002 // 4096): f.write(z.compress(paquet))
f.write(z.compress(bytes(h) * (1000002 % 4096) + bytes(1024)) + z.flush())
)PY";
    DossierTemporaire d;
    python(generateur, {(d / "a.tar.gz").string()});
    auto l = ouvrir_archive(d / "a.tar.gz");
    ASSERT_FALSE(l) << l->entrees.size() << " entrées";
    EXPECT_TRUE(l.error().est<Plafond>()) << l.error().texte();
}

TEST(FluxSeuls, NomTailleEtContenu) {
    DossierTemporaire d;
    std::string texte;
    for (int i = 0; i < 2000; ++i) texte += "ligne " + std::to_string(i) + "\n";
    ecrire_fichier(d / "photo.jpg", texte);
    ecrire_fichier(d / "archive", texte);
    ecrire_fichier(d / "a", texte);
    lancer(d.chemin(), {"gzip", "-k", "photo.jpg"});           // header names photo.jpg
    lancer(d.chemin(), {"bzip2", "-k", "archive"});
    fs::rename(d / "archive.bz2", d / "archive-sans-suffixe");
    lancer(d.chemin(), {"zstd", "-q", "a", "-o", "a.Z"});
    lancer(d.chemin(), {"xz", "-k", "a"});
    lancer(d.chemin(), {"gzip", "-n", "-k", "a"});             // no name in the header
    fs::rename(d / "photo.jpg.gz", d / "vacances.gz");

    auto gz = ouvrir_archive(d / "vacances.gz");
    ASSERT_TRUE(gz) << gz.error().texte();
    EXPECT_EQ(gz->format, FormatArchive::Gz);
    ASSERT_EQ(gz->entrees.size(), 1u);
    EXPECT_EQ(gz->entrees[0].chemin, "photo.jpg");
    EXPECT_EQ(gz->entrees[0].taille, texte.size());
    EXPECT_EQ(gz->entrees[0].taille_compressee, fs::file_size(d / "vacances.gz"));
    EXPECT_TRUE(contenu(*gz, "photo.jpg") == texte);

    auto gzn = ouvrir_archive(d / "a.gz");
    ASSERT_TRUE(gzn);
    EXPECT_EQ(gzn->entrees[0].chemin, "a");

    // Names that are not UTF-8, in the header and in the file's own name, keep their bytes.
    ecrire_fichier(d / "Fr\xE8re.txt", texte);
    lancer(d.chemin(), {"gzip", "-k", "Fr\xE8re.txt"});
    fs::rename(d / "Fr\xE8re.txt.gz", d / "autre.gz");
    lancer(d.chemin(), {"gzip", "-n", "-k", "Fr\xE8re.txt"});
    for (const auto& [archive, nom] : {std::pair{"autre.gz", "Fr\xE8re.txt"}, std::pair{"Fr\xE8re.txt.gz", "Fr\xE8re.txt"}}) {
        auto l = ouvrir_archive(d / archive);
        ASSERT_TRUE(l) << l.error().texte();
        ASSERT_EQ(l->entrees.size(), 1u);
        EXPECT_EQ(l->entrees[0].chemin, nom) << archive;
    }

    auto bz = ouvrir_archive(d / "archive-sans-suffixe");
    ASSERT_TRUE(bz) << bz.error().texte();
    EXPECT_EQ(bz->format, FormatArchive::Bz2);
    EXPECT_EQ(bz->entrees[0].chemin, "archive-sans-suffixe.contenu");
    EXPECT_EQ(bz->entrees[0].taille, 0u);
    EXPECT_TRUE(contenu(*bz, "archive-sans-suffixe.contenu") == texte) << contenu(*bz, "archive-sans-suffixe.contenu").substr(0, 80);

    auto zst = ouvrir_archive(d / "a.Z");
    ASSERT_TRUE(zst) << zst.error().texte();
    EXPECT_EQ(zst->format, FormatArchive::Zst);
    EXPECT_EQ(zst->entrees[0].chemin, "a");
    EXPECT_TRUE(contenu(*zst, "a") == texte);

    auto xz = ouvrir_archive(d / "a.xz");
    ASSERT_TRUE(xz) << xz.error().texte();
    EXPECT_EQ(xz->format, FormatArchive::Xz);
    EXPECT_TRUE(contenu(*xz, "a") == texte);
}

TEST(FluxSeuls, MembresGzipEtTramesZstdConcatenes) {
    DossierTemporaire d;
    ecrire_fichier(d / "un", std::string(100000, '1'));
    ecrire_fichier(d / "deux", "deux");
    lancer(d.chemin(), {"gzip", "-k", "un", "deux"});
    lancer(d.chemin(), {"zstd", "-q", "-k", "un", "deux"});
    ecrire_fichier(d / "tout.gz", lire_fichier(d / "un.gz") + lire_fichier(d / "deux.gz"));
    ecrire_fichier(d / "tout.zst", lire_fichier(d / "un.zst") + lire_fichier(d / "deux.zst"));
    for (const char* nom : {"tout.gz", "tout.zst"}) {
        auto l = ouvrir_archive(d / nom);
        ASSERT_TRUE(l) << l.error().texte();
        ControleTache c;
        auto octets = lire_entree_en_memoire(*l, 0, 1 << 20, c);
        ASSERT_TRUE(octets) << octets.error().texte();
        EXPECT_TRUE(std::string(octets->begin(), octets->end()) == std::string(100000, '1') + "deux") << nom;
        // To disk as well: the gzip trailer gives the last member's size only (and modulo
        // 4 GiB), which must not pass for a size that lies.
        OptionsExtraction o;
        o.destination = d / "x" / nom;
        auto r = extraire_selection(*l, std::nullopt, o, c);
        ASSERT_TRUE(r) << r.error().texte();
        EXPECT_TRUE(r->erreurs.empty()) << nom << " " << r->erreurs.front().second;
        EXPECT_EQ(r->extraits, 1u) << nom;
        EXPECT_EQ(r->octets, 100004u) << nom;
    }
}

TEST(Morceaux, UnTarGzCoupeParSplitSOuvreParNimporteQuelMorceau) {
    DossierTemporaire d;
    creer_arbre(d.chemin(), true);
    // Incompressible content so that the archive spans several pieces.
    std::string bruit(400000, '\0');
    std::uint32_t x = 12345;
    for (auto& c : bruit) { x = x * 1103515245 + 12345; c = static_cast<char>(x >> 24); }
    ecrire_fichier(d / "arbre/bruit", bruit);
    lancer(d.chemin(), {"tar", "--format=gnu", "-czf", "x.tar.gz", "arbre"});
    lancer(d.chemin(), {"split", "-b", "150000", "-d", "-a", "3", "--numeric-suffixes=1", "x.tar.gz", "x.tar.gz."});
    ASSERT_TRUE(fs::exists(d / "x.tar.gz.003"));
    for (const char* piece : {"x.tar.gz.001", "x.tar.gz.002"}) {
        auto l = ouvrir_archive(d / piece);
        ASSERT_TRUE(l) << l.error().texte();
        EXPECT_EQ(l->format, FormatArchive::TarGz);
        EXPECT_GE(l->volumes.size(), 3u);
        EXPECT_EQ(l->chemin, d / piece);
        EXPECT_EQ(l->taille, fs::file_size(d / "x.tar.gz"));
        EXPECT_TRUE(contenu(*l, "arbre/bruit") == bruit);
        verifier_arbre(*l, true);
    }
    auto nb = ouvrir_archive(d / "x.tar.gz.001")->volumes.size();
    auto suivant = ouvrir_archive(d / "x.tar.gz.001")->volume_suivant;
    EXPECT_EQ(suivant, "x.tar.gz." + fmt::format("{:03}", nb + 1));

    // A piece missing inside the set.
    fs::rename(d / "x.tar.gz.002", d / "ailleurs");
    auto manque = ouvrir_archive(d / "x.tar.gz.001");
    ASSERT_FALSE(manque);
    ASSERT_TRUE(manque.error().est<VolumeManquant>());
    EXPECT_EQ(manque.error().detail(), "x.tar.gz.002");

    // The last piece missing: the listing breaks off and names the next piece.
    fs::rename(d / "ailleurs", d / "x.tar.gz.002");
    fs::remove(d / fmt::format("x.tar.gz.{:03}", nb));
    auto coupe = ouvrir_archive(d / "x.tar.gz.001");
    ASSERT_FALSE(coupe);
    EXPECT_EQ(coupe.error().texte(), fmt::format("volume-manquant : x.tar.gz.{:03}", nb));
}

TEST(Morceaux, UnMorceauPerimeDUnAncienJeuNEstPasJoint) {
    DossierTemporaire d;
    ecrire_fichier(d / "f", std::string(5000, 'a'));
    lancer(d.chemin(), {"tar", "-cf", "x.tar", "f"});
    lancer(d.chemin(), {"split", "-b", "4096", "-d", "-a", "3", "--numeric-suffixes=1", "x.tar", "x.tar."});
    // An old piece three numbers further away stays out of the set, and so does one right
    // after the set's short last piece.
    ecrire_fichier(d / "x.tar.007", "ancien");
    ASSERT_FALSE(fs::exists(d / "x.tar.004"));
    ASSERT_LT(fs::file_size(d / "x.tar.003"), 4096u);
    ecrire_fichier(d / "x.tar.004", std::string(4096, 'v'));
    auto l = ouvrir_archive(d / "x.tar.001");
    ASSERT_TRUE(l) << l.error().texte();
    EXPECT_EQ(l->volumes.size(), 3u);
    for (const auto& v : l->volumes) EXPECT_NE(v.filename(), "x.tar.007");
    EXPECT_EQ(contenu(*l, "f"), std::string(5000, 'a'));
}

TEST(Abimees, TronqueesEtCorrompuesSansPlantage) {
    DossierTemporaire d;
    creer_arbre(d.chemin(), true);
    ecrire_fichier(d / "arbre/gros", std::string(2000000, 'g'));
    lancer(d.chemin(), {"tar", "--format=gnu", "-cf", "x.tar", "arbre"});
    lancer(d.chemin(), {"gzip", "-k", "x.tar"});
    lancer(d.chemin(), {"zstd", "-q", "-k", "x.tar"});
    lancer(d.chemin(), {"xz", "-k", "x.tar"});
    lancer(d.chemin(), {"bzip2", "-k", "x.tar"});

    auto coupe = [&](const std::string& nom, double part) {
        std::string o = lire_fichier(d / nom);
        ecrire_fichier(d / ("coupe-" + nom), o.substr(0, static_cast<std::size_t>(o.size() * part)));
        return d / ("coupe-" + nom);
    };
    // Cut inside the data (a bzip2 block cut short decodes nothing: a single stream).
    for (const char* nom : {"x.tar", "x.tar.gz", "x.tar.zst", "x.tar.xz", "x.tar.bz2"}) {
        SCOPED_TRACE(nom);
        EXPECT_EQ(verdict(coupe(nom, 0.6)), "tronquee");
    }
    // Damaged compressed data: the opening or the reading of the entries says corrompue
    // (a stream damaged in its first bytes may open as a single compressed file).
    for (const char* nom : {"x.tar.gz", "x.tar.zst", "x.tar.xz", "x.tar.bz2"}) {
        SCOPED_TRACE(nom);
        std::string o = lire_fichier(d / nom);
        for (std::size_t i = o.size() / 3; i < o.size() / 3 + 64; ++i) o[i] = static_cast<char>(o[i] ^ 0x5A);
        ecrire_fichier(d / ("abime-" + std::string(nom)), o);
        EXPECT_EQ(verdict(d / ("abime-" + std::string(nom))), "corrompue");
    }
    // A tar header whose checksum no longer matches, after a good first entry.
    {
        std::string o = lire_fichier(d / "x.tar");
        auto l = ouvrir_archive(d / "x.tar");
        ASSERT_TRUE(l);
        // Second header: after the first entry's header and data.
        std::size_t premier = 512 + ((l->entrees[0].taille + 511) / 512) * 512;
        o[premier + 10] = static_cast<char>(o[premier + 10] ^ 0x20);
        ecrire_fichier(d / "abime.tar", o);
        auto a = ouvrir_archive(d / "abime.tar");
        ASSERT_FALSE(a);
        EXPECT_EQ(a.error().code(), "corrompue") << a.error().texte();
    }
    // A single stream cut short: the entry reads as tronquee.
    {
        ecrire_fichier(d / "seul", std::string(500000, 's'));
        lancer(d.chemin(), {"gzip", "-k", "seul"});
        auto l = ouvrir_archive(coupe("seul.gz", 0.5));
        ASSERT_TRUE(l) << l.error().texte();
        ControleTache c;
        auto octets = lire_entree_en_memoire(*l, 0, 1 << 20, c);
        ASSERT_FALSE(octets);
        EXPECT_EQ(octets.error().code(), "tronquee");
    }
}

TEST(Ouverture, FormatInconnuEtPetitsFichiers) {
    DossierTemporaire d;
    ecrire_fichier(d / "vide", "");
    ecrire_fichier(d / "texte", "abc");
    ecrire_fichier(d / "gz3", std::string("\x1f\x8b\x08", 3));
    EXPECT_TRUE(ouvrir_archive(d / "vide").error().est<FormatInconnu>());
    EXPECT_TRUE(ouvrir_archive(d / "texte").error().est<FormatInconnu>());
    auto gz = ouvrir_archive(d / "gz3");
    ASSERT_TRUE(gz);
    EXPECT_EQ(gz->format, FormatArchive::Gz);
    EXPECT_EQ(ouvrir_archive(d / "absent").error().code(), "es");
    // A format recognised but not built in answers non-pris-en-charge, not a crash.
    ecrire_fichier(d / "x.cab", std::string("MSCF\0\0\0\0", 8) + std::string(100, '\0'));
    auto cab = ouvrir_archive(d / "x.cab");
    if (!cab) {
        EXPECT_NE(cab.error().code(), "es");
    }
}

TEST(Lecture, SelectionEtCompteurs) {
    DossierTemporaire d;
    fs::create_directories(d / "t");
    for (int i = 0; i < 50; ++i) ecrire_fichier(d / "t" / fmt::format("f{:02}", i), std::string(1000, 'a' + i % 26));
    lancer(d.chemin(), {"tar", "-czf", "x.tgz", "t"});
    auto l = ouvrir_archive(d / "x.tgz");
    ASSERT_TRUE(l);
    struct Compte final : RecepteurEntrees {
        std::vector<std::uint64_t> vus;
        std::expected<bool, ErreurArchive> commencer_entree(const EntreeArchive& e) override {
            vus.push_back(e.index);
            return true;
        }
        Resultat ecrire_donnees(std::span<const std::uint8_t>) override { return {}; }
        Resultat finir_entree(const EntreeArchive&, const Resultat& r) override { return r; }
    };
    Compte r;
    ControleTache c;
    Selection s = std::set<std::uint64_t>{2, 5, 999};
    ASSERT_TRUE(extraire_entrees(*l, s, r, c));
    EXPECT_EQ(r.vus, (std::vector<std::uint64_t>{2, 5}));
    EXPECT_EQ(c.entrees_faites.load(), 2u);
    EXPECT_EQ(c.octets_faits.load(), l->entrees[2].taille + l->entrees[5].taille);

    Compte aucun;
    ASSERT_TRUE(extraire_entrees(*l, std::set<std::uint64_t>{}, aucun, c));
    EXPECT_TRUE(aucun.vus.empty());

    ControleTache annule;
    annule.annule = true;
    Compte r2;
    auto a = extraire_entrees(*l, std::nullopt, r2, annule);
    ASSERT_FALSE(a);
    EXPECT_TRUE(a.error().est<Annule>());
    EXPECT_TRUE(r2.vus.empty());

    // Preview limits.
    ControleTache p;
    EXPECT_EQ(lire_entree_en_memoire(*l, 9999, 10, p).error().texte(), "corrompue : entrée inconnue");
    EXPECT_EQ(lire_entree_en_memoire(*l, 0, 10, p).error().texte(), "corrompue : dossier");
    EXPECT_EQ(lire_entree_en_memoire(*l, 1, 999, p).error().texte(), "plafond : 1000 > 999");
    EXPECT_TRUE(lire_entree_en_memoire(*l, 1, 1000, p));
}

TEST(FluxSeuls, ContenuMultipleExactDuTampon) {
    // The stream ends exactly when a read buffer is full: the next read must say "end".
    DossierTemporaire d;
    std::string c(4 * 262144, 'm');
    for (std::size_t i = 0; i < c.size(); i += 4096) c[i] = static_cast<char>('a' + (i / 4096) % 26);
    ecrire_fichier(d / "m", c);
    lancer(d.chemin(), {"gzip", "-k", "m"});
    lancer(d.chemin(), {"bzip2", "-k", "m"});
    lancer(d.chemin(), {"xz", "-k", "m"});
    lancer(d.chemin(), {"zstd", "-q", "-k", "m"});
    for (const char* nom : {"m.gz", "m.bz2", "m.xz", "m.zst"}) {
        auto l = ouvrir_archive(d / nom);
        ASSERT_TRUE(l) << nom;
        ControleTache ctl;
        auto o = lire_entree_en_memoire(*l, 0, c.size(), ctl);
        ASSERT_TRUE(o) << nom << " : " << o.error().texte();
        EXPECT_TRUE(std::string(o->begin(), o->end()) == c) << nom;
    }
}
