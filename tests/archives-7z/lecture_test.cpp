// 7z archives made by 7zz with every coder and option we read: listed, then extracted with
// the SHA-256 of each entry equal to its source; wrong and missing passwords.
#include "commun7z.hpp"

#include "archives_coeur/7z/format.hpp"

namespace zizuze::archives::test {
namespace {

struct Cas {
    const char* nom;
    std::vector<std::string> options;
    const char* mdp = nullptr;
    std::size_t aleatoire = 200000;
};

void PrintTo(const Cas& c, std::ostream* o) { *o << c.nom; }

std::map<std::string, std::string> sources_prefixees(const fs::path& racine, const std::string& prefixe) {
    std::map<std::string, std::string> m;
    m[prefixe] = "dossier";
    for (auto& [k, v] : empreintes_arbre(racine)) m[prefixe + "/" + k] = v;
    return m;
}

// The archive's first file: the .001 piece when 7zz split it.
fs::path archive_faite(const fs::path& dossier, const std::string& nom) {
    if (fs::exists(dossier / (nom + ".001"))) return dossier / (nom + ".001");
    return dossier / nom;
}

class Lecture7z : public ::testing::TestWithParam<Cas> {};

TEST_P(Lecture7z, ListeEtExtraitAvecLesEmpreintesDesSources) {
    const Cas& c = GetParam();
    DossierTemporaire d;
    ecrire_arbre(d / "src", c.aleatoire);
    // 7zz's fastest level: for LZMA and LZMA2 it only sets how hard the match finder tries.
    // The cases whose coder takes its model or its blocks from the level give theirs after.
    std::vector<std::string> args = {"7zz", "a", "-t7z", "-bd", "-y", "-mx=1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (c.mdp) args.push_back(std::string("-p") + c.mdp);
    args.push_back("a.7z");
    args.push_back("src");
    lancer(d.chemin(), args);

    const auto sources = sources_prefixees(d / "src", "src");
    const std::optional<std::string> mdp = c.mdp ? std::optional<std::string>(c.mdp) : std::nullopt;
    auto liste = ouvrir_archive(archive_faite(d.chemin(), "a.7z"), mdp);
    ASSERT_TRUE(liste) << liste.error().texte();
    EXPECT_EQ(liste->format, FormatArchive::SeptZ);
    std::set<std::string> chemins;
    for (const auto& e : liste->entrees) {
        chemins.insert(e.chemin);
        ASSERT_TRUE(sources.contains(e.chemin)) << e.chemin;
        EXPECT_EQ(e.dossier, sources.at(e.chemin) == "dossier") << e.chemin;
        EXPECT_EQ(e.chiffree, c.mdp != nullptr && e.taille > 0 && !e.dossier) << e.chemin;
        EXPECT_TRUE(e.date.has_value()) << e.chemin;
    }
    EXPECT_EQ(chemins.size(), sources.size());

    ControleTache controle;
    RecepteurEmpreintes r;
    auto fait = extraire_entrees(*liste, std::nullopt, r, controle);
    ASSERT_TRUE(fait) << fait.error().texte();
    for (const auto& [chemin, e] : r.erreurs) ADD_FAILURE() << chemin << " : " << e.texte();
    EXPECT_EQ(r.empreintes, sources);
}

INSTANTIATE_TEST_SUITE_P(
    Codeurs, Lecture7z,
    ::testing::Values(
        Cas{"lzma2_solide", {"-m0=LZMA2", "-ms=on"}}, Cas{"lzma_non_solide", {"-m0=LZMA", "-ms=off"}},
        // An end marker after the known size of each file.
        Cas{"lzma_marque_de_fin", {"-m0=LZMA:eos", "-ms=off"}},
        Cas{"ppmd", {"-m0=PPMd", "-ms=on", "-mx=5"}}, Cas{"ppmd_ordre2", {"-m0=PPMd:o=2:mem=1m", "-ms=off"}},
        Cas{"ppmd_memoire_pleine", {"-m0=PPMd:o=32:mem=64k", "-ms=on"}, nullptr, 600'000},
        Cas{"bcj2", {"-m0=BCJ2", "-m1=LZMA2"}}, Cas{"bcj2_trois_lzma", {"-mf=BCJ2"}},
        Cas{"bcj", {"-mf=BCJ", "-m0=LZMA2"}}, Cas{"arm", {"-mf=ARM"}}, Cas{"armt", {"-mf=ARMT"}},
        Cas{"ppc", {"-mf=PPC"}}, Cas{"sparc", {"-mf=SPARC"}}, Cas{"ia64", {"-mf=IA64"}},
        // LZMA (no end marker) under a branch filter; odd sizes leave bytes the filter holds back.
        Cas{"bcj_lzma", {"-m0=BCJ", "-m1=LZMA", "-ms=off"}}, Cas{"arm_lzma", {"-m0=ARM", "-m1=LZMA"}, nullptr, 200'003},
        Cas{"armt_lzma", {"-m0=ARMT", "-m1=LZMA"}, nullptr, 200'001}, Cas{"ppc_lzma", {"-m0=PPC", "-m1=LZMA"}, nullptr, 200'002},
        Cas{"sparc_lzma", {"-m0=SPARC", "-m1=LZMA"}, nullptr, 200'003},
        Cas{"ia64_lzma", {"-m0=IA64", "-m1=LZMA"}, nullptr, 200'005},
        Cas{"arm64_lzma", {"-m0=ARM64", "-m1=LZMA"}, nullptr, 200'001},
        Cas{"delta", {"-mf=Delta:4"}}, Cas{"deflate", {"-m0=Deflate", "-mx=5"}}, Cas{"bzip2", {"-m0=BZip2", "-mx=5"}},
        Cas{"copie", {"-m0=Copy"}}, Cas{"aes_donnees", {"-m0=LZMA2", "-ms=off"}, "Sésame 1"},
        Cas{"aes_entete", {"-mhe=on"}, "Sésame 2"}, Cas{"aes_ppmd", {"-m0=PPMd", "-mx=5"}, "x"},
        // Three volumes.
        Cas{"volumes", {"-v256k", "-m0=LZMA2"}, nullptr, 700'000},
        Cas{"volumes_chiffres", {"-v256k", "-mhe=on"}, "volume", 700'000}),
    [](const auto& i) { return std::string(i.param.nom); });

// One fixture with encrypted data and one with an encrypted header, made once.
class Mdp7z : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        d_ = new DossierTemporaire;
        ecrire_arbre(*d_ / "src", 100000);
        lancer(d_->chemin(), {"7zz", "a", "-t7z", "-bd", "-ms=off", "-pjuste", "donnees.7z", "src"});
        lancer(d_->chemin(), {"7zz", "a", "-t7z", "-bd", "-mhe=on", "-pjuste", "entete.7z", "src"});
    }
    static void TearDownTestSuite() {
        delete d_;
        d_ = nullptr;
    }
    static DossierTemporaire* d_;
};
DossierTemporaire* Mdp7z::d_ = nullptr;

TEST_F(Mdp7z, DonneesChiffreesSansMotDePasse) {
    auto liste = ouvrir_archive(*d_ / "donnees.7z");
    ASSERT_TRUE(liste) << liste.error().texte();
    EXPECT_FALSE(liste->noms_chiffres);
    int chiffrees = 0;
    for (const auto& e : liste->entrees) {
        if (e.chemin == "src/vide.txt" || e.dossier) {
            EXPECT_FALSE(e.chiffree) << e.chemin;
        }
        chiffrees += e.chiffree;
    }
    EXPECT_EQ(chiffrees, 4);
    ControleTache controle;
    RecepteurEmpreintes r;
    auto fait = extraire_entrees(*liste, std::nullopt, r, controle);
    ASSERT_FALSE(fait);
    EXPECT_TRUE(fait.error().est<MotDePasseRequis>()) << fait.error().texte();
    // Entries without data came first, before any block was decoded.
    EXPECT_TRUE(r.empreintes.contains("src/vide.txt"));
}

TEST_F(Mdp7z, DonneesChiffreesMauvaisMotDePasse) {
    auto liste = ouvrir_archive(*d_ / "donnees.7z", std::string("faux"));
    ASSERT_TRUE(liste) << liste.error().texte();
    EXPECT_FALSE(liste->noms_chiffres);
    ControleTache controle;
    RecepteurEmpreintes r;
    ASSERT_TRUE(extraire_entrees(*liste, std::nullopt, r, controle));
    int faux = 0;
    for (const auto& e : liste->entrees) {
        if (!e.chiffree) continue;
        ASSERT_TRUE(r.erreurs.contains(e.chemin)) << e.chemin << " extrait avec un mauvais mot de passe";
        EXPECT_TRUE(r.erreurs.at(e.chemin).est<MotDePasseFaux>()) << r.erreurs.at(e.chemin).texte();
        ++faux;
    }
    EXPECT_EQ(faux, 4);
}

TEST_F(Mdp7z, EnteteChiffre) {
    auto sans = ouvrir_archive(*d_ / "entete.7z");
    ASSERT_FALSE(sans);
    EXPECT_TRUE(sans.error().est<MotDePasseRequis>()) << sans.error().texte();
    auto faux = ouvrir_archive(*d_ / "entete.7z", std::string("faux"));
    ASSERT_FALSE(faux);
    EXPECT_TRUE(faux.error().est<MotDePasseFaux>()) << faux.error().texte();
    auto juste = ouvrir_archive(*d_ / "entete.7z", std::string("juste"));
    ASSERT_TRUE(juste) << juste.error().texte();
    EXPECT_TRUE(juste->noms_chiffres);
    EXPECT_TRUE(juste->solide);
    for (const auto& e : juste->entrees) EXPECT_EQ(e.taille_compressee, 0u);
}

TEST(Lecture7zEntrees, LienSymboliqueEtDateAbsente) {
    DossierTemporaire d;
    ecrire_fichier(d / "cible", "x\n");
    fs::create_symlink("cible", d / "lien");
    lancer(d.chemin(), {"7zz", "a", "-bd", "-snl", "-mtm=off", "a.7z", "cible", "lien"});
    auto liste = ouvrir_archive(d / "a.7z");
    ASSERT_TRUE(liste) << liste.error().texte();
    ASSERT_EQ(liste->entrees.size(), 2u);
    for (const auto& e : liste->entrees) {
        EXPECT_EQ(e.lien, e.chemin == "lien") << e.chemin;
        EXPECT_FALSE(e.date.has_value()) << e.chemin;
    }
}

TEST(Lecture7zErreurs, TronqueeCorrompueEtSelection) {
    DossierTemporaire d;
    ecrire_arbre(d / "src", 300000);
    lancer(d.chemin(), {"7zz", "a", "-t7z", "-bd", "-ms=off", "-m0=LZMA2", "a.7z", "src"});
    const std::string octets = lire_fichier(d / "a.7z");

    // Cut: the end header is gone.
    ecrire_fichier(d / "coupee.7z", octets.substr(0, octets.size() - 100));
    auto coupee = ouvrir_archive(d / "coupee.7z");
    ASSERT_FALSE(coupee);
    EXPECT_TRUE(coupee.error().est<Tronquee>()) << coupee.error().texte();

    // A damaged byte in the first block: its entry is reported, the others extract.
    auto liste = ouvrir_archive(d / "a.7z");
    ASSERT_TRUE(liste);
    std::string abimee = octets;
    abimee[40] = static_cast<char>(abimee[40] ^ 0x55);
    abimee[41] = static_cast<char>(abimee[41] ^ 0x55);
    ecrire_fichier(d / "abimee.7z", abimee);
    auto l2 = ouvrir_archive(d / "abimee.7z");
    ASSERT_TRUE(l2) << l2.error().texte();
    ControleTache controle;
    RecepteurEmpreintes r;
    ASSERT_TRUE(extraire_entrees(*l2, std::nullopt, r, controle));
    EXPECT_EQ(r.erreurs.size(), 1u);
    for (const auto& [c, e] : r.erreurs) EXPECT_TRUE(e.est<Corrompue>() || e.est<Tronquee>()) << c << " " << e.texte();
    EXPECT_GE(r.empreintes.size(), liste->entrees.size() - 1);

    // Only the last entry selected: only it reaches the receiver.
    RecepteurEmpreintes seul;
    const std::uint64_t dernier = liste->entrees.size() - 1;
    ASSERT_TRUE(extraire_entrees(*liste, Selection(std::set<std::uint64_t>{dernier}), seul, controle));
    EXPECT_EQ(seul.commencees, std::vector<std::string>{liste->entrees[dernier].chemin});

    // Not a 7z at all behind the signature.
    std::string faux = octets.substr(0, 32) + std::string(100, 'x');
    ecrire_fichier(d / "faux.7z", faux);
    EXPECT_FALSE(ouvrir_archive(d / "faux.7z"));

    // Random bytes right after the signature: damaged, not a version from the future.
    std::string bruit = octets.substr(0, 6) + "\xe2\x8a\x13\x7f" + std::string(200, '\x5a');
    ecrire_fichier(d / "bruit.7z", bruit);
    auto b = ouvrir_archive(d / "bruit.7z");
    ASSERT_FALSE(b);
    EXPECT_TRUE(b.error().est<Corrompue>()) << b.error().texte();
}

// A coder we do not read: every entry of its block says so once, no code stacked on another.
TEST(Lecture7zErreurs, MethodeNonPriseEnChargeSansCodesEmpiles) {
    DossierTemporaire d;
    ecrire_arbre(d / "src", 1000);
    lancer(d.chemin(), {"7zz", "a", "-t7z", "-bd", "-ms=on", "-m0=Deflate64", "a.7z", "src"});
    auto l = ouvrir_archive(d / "a.7z");
    ASSERT_TRUE(l) << l.error().texte();
    ControleTache controle;
    RecepteurEmpreintes r;
    ASSERT_TRUE(extraire_entrees(*l, std::nullopt, r, controle));
    ASSERT_FALSE(r.erreurs.empty());
    for (const auto& [c, e] : r.erreurs) {
        EXPECT_TRUE(e.est<NonPrisEnCharge>()) << c << " " << e.texte();
        EXPECT_EQ(e.texte().find("corrompue"), std::string::npos) << e.texte();
        EXPECT_EQ(e.texte().find("non-pris-en-charge : non-pris"), std::string::npos) << e.texte();
    }
}

// Headers that a few kilobytes of LZMA decode into: counts that cost nothing to write and
// would each allocate far more once read, and a decoded header past its size limit.
TEST(Lecture7zErreurs, EntetesBombesAtteignentLePlafond) {
    const char* generateur = R"PY(
import lzma, struct, sys, zlib
def num(v):
    if v < 0x80: return bytes([v])
    for n in range(1, 9):
        if n == 8 or v < (1 << (7 * (n + 1))):
            premier = (0xFF << (8 - n)) & 0xFF
            if n < 8: premier |= v >> (8 * n)
            return bytes([premier]) + (v & ((1 << (8 * n)) - 1)).to_bytes(n, 'little')
N = 2000000
cas = sys.argv[2]
if cas == 'paquets':    # pack streams without sizes
    entete = b'\x01\x04\x06\x00' + num(N)
    entete += bytes(N + 20 - len(entete))
elif cas == 'vides':    # files without data, eight to a byte
    entete = b'\x01\x05' + num(N) + b'\x0e' + num(N // 8) + b'\xff' * (N // 8) + b'\x00\x00'
else:                   # an empty header padded past 64 MiB
    entete = b'\x01' + bytes(65 << 20)
filtres = [{'id': lzma.FILTER_LZMA1, 'dict_size': 1 << 20, 'lc': 3, 'lp': 0, 'pb': 2}]
comp = lzma.compress(entete, format=lzma.FORMAT_RAW, filters=filtres)
props = bytes([93]) + (1 << 20).to_bytes(4, 'little')
enc = b'\x17\x06' + num(0) + num(1) + b'\x09' + num(len(comp)) + b'\x00'
enc += b'\x07\x0b' + num(1) + b'\x00' + num(1) + b'\x23\x03\x01\x01' + num(5) + props
enc += b'\x0c' + num(len(entete)) + b'\x00\x00'
depart = struct.pack('<QQI', len(comp), len(enc), zlib.crc32(enc))
open(sys.argv[1], 'wb').write(b"7z\xbc\xaf'\x1c\x00\x04" + struct.pack('<I', zlib.crc32(depart)) + depart + comp + enc)
)PY";
    DossierTemporaire d;
    for (const char* cas : {"paquets", "vides", "geant"}) {
        const fs::path archive = d / (std::string(cas) + ".7z");
        python(generateur, {archive.string(), cas});
        EXPECT_LT(fs::file_size(archive), 200000u) << cas;
        auto liste = ouvrir_archive(archive);
        if (liste) {
            ADD_FAILURE() << cas << " : " << liste->entrees.size() << " entrées";
            continue;
        }
        EXPECT_TRUE(liste.error().est<Plafond>()) << cas << " : " << liste.error().texte();
    }
}

} // namespace
} // namespace zizuze::archives::test
