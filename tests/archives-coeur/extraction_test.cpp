// Extraction to disk: hostile names never write outside the destination, conflicts,
// resumption, bombs, sizes that lie, free space, and the extraction report.
#include "commun.hpp"

#include "archives_coeur/extraction.hpp"
#include "archives_coeur/base/json.hpp"
#include "archives_coeur/lecture.hpp"
#include "archives_coeur/risques.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

using namespace zizuze::archives;
using namespace zizuze::archives::test;

namespace {

// A tar written by Python's tarfile, which stores names exactly as given.
const char* script_hostile = R"(
import io, sys, tarfile
sortie, exterieur = sys.argv[1], sys.argv[2]
def fichier(t, nom, donnees=b"pirate"):
    i = tarfile.TarInfo(nom); i.size = len(donnees); t.addfile(i, io.BytesIO(donnees))
with tarfile.open(sortie, "w", format=tarfile.GNU_FORMAT) as t:
    fichier(t, "sain.txt", b"sain")
    fichier(t, "../x")
    fichier(t, "a/../../y")
    fichier(t, exterieur + "/abs")
    l = tarfile.TarInfo("lien"); l.type = tarfile.SYMTYPE; l.linkname = exterieur; t.addfile(l)
    fichier(t, "lien/par-le-lien")
    h = tarfile.TarInfo("dur"); h.type = tarfile.LNKTYPE; h.linkname = exterieur + "/cible"; t.addfile(h)
    d = tarfile.TarInfo("dossier/"); d.type = tarfile.DIRTYPE; t.addfile(d)
    fichier(t, "dossier/dedans.txt", b"dedans")
    fichier(t, "CON.txt")
    fichier(t, "fin.txt", b"fin")
)";

std::vector<std::string> arborescence(const fs::path& racine) {
    std::vector<std::string> r;
    for (auto it = fs::recursive_directory_iterator(racine); it != fs::recursive_directory_iterator(); ++it)
        r.push_back(fs::relative(it->path(), racine).string());
    std::sort(r.begin(), r.end());
    return r;
}

OptionsExtraction options_vers(const fs::path& dest) {
    OptionsExtraction o;
    o.destination = dest;
    return o;
}

} // namespace

TEST(ExtractionHostile, RienNEstEcritHorsDeLaDestination) {
    DossierTemporaire d;
    fs::create_directories(d / "exterieur");
    ecrire_fichier(d / "exterieur/cible", "intact");
    python(script_hostile, {(d / "h.tar").string(), (d / "exterieur").string()});
    auto l = ouvrir_archive(d / "h.tar");
    ASSERT_TRUE(l) << l.error().texte();

    ControleTache c;
    auto r = extraire_selection(*l, std::nullopt, options_vers(d / "dest"), c);
    ASSERT_TRUE(r) << r.error().texte();

    EXPECT_EQ(arborescence(d / "exterieur"), std::vector<std::string>{"cible"});
    EXPECT_EQ(lire_fichier(d / "exterieur/cible"), "intact");
    EXPECT_FALSE(fs::exists(d / "x"));
    EXPECT_FALSE(fs::exists(d / "y"));
    EXPECT_EQ(arborescence(d / "dest"),
              (std::vector<std::string>{"dossier", "dossier/dedans.txt", "fin.txt", "lien", "lien/par-le-lien", "sain.txt"}));
    // "lien/par-le-lien" went into a plain folder: the link itself was never made.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(d / "dest/lien")));
    const std::vector<std::pair<std::string, std::string>> bloques = {
        {"../x", "remontee"}, {"a/../../y", "remontee"}, {(d / "exterieur").string() + "/abs", "absolu"},
        {"lien", "lien"},     {"dur", "lien"},           {"CON.txt", "nom-reserve"}};
    EXPECT_EQ(r->bloques, bloques);
    EXPECT_TRUE(r->erreurs.empty());
    EXPECT_EQ(r->extraits, 4u);
    EXPECT_EQ(r->dossiers, 1u);
    EXPECT_EQ(r->premier, d / "dest" / "sain.txt");

    auto json = rapport_extraction_json(*r);
    EXPECT_EQ(json["bloques"][0], nlohmann::json({"../x", "remontee"}));
    EXPECT_EQ(json["extraits"], 4);
    EXPECT_EQ(json.dump().substr(0, 12), R"({"bloques":[)");
}

TEST(ExtractionHostile, UnDossierDuDisqueQuiMeneAilleursArreteLExtraction) {
    DossierTemporaire d;
    fs::create_directories(d / "dest");
    fs::create_directories(d / "exterieur");
    fs::create_directory_symlink(d / "exterieur", d / "dest/sortie");
    python(R"(
import io, sys, tarfile
with tarfile.open(sys.argv[1], "w") as t:
    i = tarfile.TarInfo("sortie/sous/f"); i.size = 1; t.addfile(i, io.BytesIO(b"z"))
)", {(d / "s.tar").string()});
    auto l = ouvrir_archive(d / "s.tar");
    ASSERT_TRUE(l);
    ControleTache c;
    auto r = extraire_selection(*l, std::nullopt, options_vers(d / "dest"), c);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().texte(), "corrompue : dossier hors de la destination (lien du disque)");
    EXPECT_TRUE(fs::is_empty(d / "exterieur"));  // not even the folder "sous"
}

TEST(Extraction, ConflitsRepriseEtBase) {
    DossierTemporaire d;
    fs::create_directories(d / "src/projet/sous");
    ecrire_fichier(d / "src/projet/a.txt", "nouveau");
    ecrire_fichier(d / "src/projet/sous/b.txt", "bbbb");
    lancer(d / "src", {"tar", "-cf", "../p.tar", "projet"});
    auto l = ouvrir_archive(d / "p.tar");
    ASSERT_TRUE(l);

    auto extraire = [&](const fs::path& dest, auto reglage) {
        OptionsExtraction o = options_vers(dest);
        reglage(o);
        ControleTache c;
        auto r = extraire_selection(*l, std::nullopt, o, c);
        EXPECT_TRUE(r) << r.error().texte();
        return r.value_or(RapportExtraction{});
    };
    auto preparer = [&](const fs::path& dest) {
        fs::create_directories(dest / "projet/sous");
        ecrire_fichier(dest / "projet/a.txt", "ancien");
        ecrire_fichier(dest / "projet/sous/b.txt", "1234");
    };

    preparer(d / "renommer");
    auto r1 = extraire(d / "renommer", [](auto&) {});
    EXPECT_EQ(lire_fichier(d / "renommer/projet/a.txt"), "ancien");
    EXPECT_EQ(lire_fichier(d / "renommer/projet/a (2).txt"), "nouveau");
    EXPECT_EQ(r1.extraits, 2u);

    preparer(d / "remplacer");
    std::vector<fs::path> marques;
    auto r2 = extraire(d / "remplacer", [&](auto& o) {
        o.conflit = lire_conflit("remplacer");
        o.apres_extraction = [&](const fs::path& p) { marques.push_back(p); };
    });
    EXPECT_EQ(lire_fichier(d / "remplacer/projet/a.txt"), "nouveau");
    EXPECT_FALSE(fs::exists(d / "remplacer/projet/a (2).txt"));
    EXPECT_EQ(marques.size(), 2u);
    EXPECT_EQ(r2.extraits, 2u);

    preparer(d / "ignorer");
    auto r3 = extraire(d / "ignorer", [](auto& o) { o.conflit = lire_conflit("ignorer"); });
    EXPECT_EQ(lire_fichier(d / "ignorer/projet/a.txt"), "ancien");
    EXPECT_EQ(r3.sautes, 2u);
    EXPECT_EQ(r3.extraits, 0u);

    // Resumption: same size skipped (b.txt), different size handled by the policy (a.txt).
    preparer(d / "reprise");
    auto r4 = extraire(d / "reprise", [](auto& o) { o.reprise = true; });
    EXPECT_EQ(r4.sautes, 1u);
    EXPECT_EQ(lire_fichier(d / "reprise/projet/sous/b.txt"), "1234");
    EXPECT_EQ(lire_fichier(d / "reprise/projet/a (2).txt"), "nouveau");

    auto r5 = extraire(d / "base", [](auto& o) { o.base = "/projet/"; });
    EXPECT_EQ(lire_fichier(d / "base/a.txt"), "nouveau");
    EXPECT_EQ(lire_fichier(d / "base/sous/b.txt"), "bbbb");
    EXPECT_EQ(lire_conflit(std::nullopt), PolitiqueConflit::Renommer);
    EXPECT_EQ(lire_conflit("Remplacer"), PolitiqueConflit::Renommer);

    // No temporary file is ever left behind.
    for (const auto& e : fs::recursive_directory_iterator(d.chemin()))
        EXPECT_EQ(e.path().string().find(".zizuze-part"), std::string::npos) << e.path();
}

// What stands at a file entry's name on the disk is never replaced nor followed, except a
// plain file under the "remplacer" policy: a folder or a link always leaves the entry the next
// free name; a plain file does too, or is skipped ("ignorer").
TEST(Extraction, CeQuiOccupeLeNomDUneEntree) {
    DossierTemporaire d;
    fs::create_directories(d / "src");
    for (const char* nom : {"fichier", "dossier", "lien", "lien-casse"}) ecrire_fichier(d / "src" / nom, "archive");
    lancer(d / "src", {"tar", "-cf", "../n.tar", "fichier", "dossier", "lien", "lien-casse"});
    auto l = ouvrir_archive(d / "n.tar");
    ASSERT_TRUE(l);
    fs::create_directories(d / "exterieur");
    ecrire_fichier(d / "exterieur/cible", "intact");

    struct Cas {
        const char* conflit;
        bool reprise;
        std::string fichier;  // what "fichier" holds afterwards
        bool fichier_2;       // the entry "fichier" went to "fichier (2)"
        std::uint64_t extraits;
    };
    const std::vector<Cas> cas = {
        {"renommer", false, "ancien", true, 4},
        {"renommer", true, "ancien", true, 4},
        {"remplacer", false, "archive", false, 4},
        {"ignorer", false, "ancien", false, 3},
    };
    for (std::size_t i = 0; i < cas.size(); ++i) {
        const Cas& c = cas[i];
        SCOPED_TRACE(fmt::format("{} reprise={}", c.conflit, c.reprise));
        const fs::path dest = d / fmt::format("dest{}", i);
        fs::create_directories(dest / "dossier");
        ecrire_fichier(dest / "dossier/dedans", "garde");
        ecrire_fichier(dest / "fichier", "ancien");
        fs::create_symlink(d / "exterieur/cible", dest / "lien");
        fs::create_symlink(d / "exterieur/absent", dest / "lien-casse");
        OptionsExtraction o = options_vers(dest);
        o.conflit = lire_conflit(c.conflit);
        o.reprise = c.reprise;
        ControleTache controle;
        auto r = extraire_selection(*l, std::nullopt, o, controle);
        ASSERT_TRUE(r) << r.error().texte();
        EXPECT_EQ(r->extraits, c.extraits);
        EXPECT_EQ(lire_fichier(dest / "fichier"), c.fichier);
        EXPECT_EQ(lire_fichier(dest / "dossier/dedans"), "garde");
        EXPECT_EQ(fs::read_symlink(dest / "lien"), d / "exterieur/cible");
        EXPECT_EQ(fs::read_symlink(dest / "lien-casse"), d / "exterieur/absent");
        EXPECT_EQ(lire_fichier(d / "exterieur/cible"), "intact");
        EXPECT_FALSE(fs::exists(d / "exterieur/absent"));
        std::vector<std::string> attendus = {"dossier",    "dossier (2)",    "dossier/dedans", "fichier",
                                             "lien",       "lien (2)",       "lien-casse",     "lien-casse (2)"};
        if (c.fichier_2) attendus.push_back("fichier (2)");
        std::sort(attendus.begin(), attendus.end());
        std::vector<std::string> presents;  // links named, not resolved
        for (const auto& e : fs::recursive_directory_iterator(dest)) presents.push_back(e.path().lexically_relative(dest));
        std::sort(presents.begin(), presents.end());
        EXPECT_EQ(presents, attendus);
        for (const char* nom : {"dossier (2)", "lien (2)", "lien-casse (2)"}) EXPECT_EQ(lire_fichier(dest / nom), "archive");
        if (c.fichier_2) {
            EXPECT_EQ(lire_fichier(dest / "fichier (2)"), "archive");
        }
    }
}

TEST(Extraction, TailleMentieEtExecutablesBloques) {
    DossierTemporaire d;
    fs::create_directories(d / "t");
    ecrire_fichier(d / "t/ment.txt", "onze octets");
    ecrire_fichier(d / "t/setup.exe", "MZ");
    ecrire_fichier(d / "t/ok.txt", "ok");
    lancer(d.chemin(), {"tar", "-cf", "m.tar", "t/ment.txt", "t/setup.exe", "t/ok.txt"});
    auto l = ouvrir_archive(d / "m.tar");
    ASSERT_TRUE(l);
    ListeArchive menteuse = *l;
    menteuse.entrees[0].taille = 10;
    ControleTache c;
    auto r = extraire_selection(menteuse, std::nullopt, options_vers(d / "dest"), c);
    ASSERT_TRUE(r) << r.error().texte();
    EXPECT_EQ(r->erreurs, (std::vector<std::pair<std::string, std::string>>{{"t/ment.txt", "taille-mentie"}}));
    EXPECT_FALSE(fs::exists(d / "dest/t/ment.txt"));
    EXPECT_EQ(r->executables, std::vector<std::string>{"t/setup.exe"});
    EXPECT_EQ(lire_fichier(d / "dest/t/ok.txt"), "ok");

    OptionsExtraction o = options_vers(d / "bloque");
    o.bloquer_executables = true;
    auto b = extraire_selection(*l, std::nullopt, o, c);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->bloques, (std::vector<std::pair<std::string, std::string>>{{"t/setup.exe", "executable"}}));
    EXPECT_FALSE(fs::exists(d / "bloque/t/setup.exe"));
}

TEST(Extraction, BombeArreteeParLePlafond) {
    DossierTemporaire d;
    ecrire_fichier(d / "zeros", std::string(8 << 20, '\0'));
    lancer(d.chemin(), {"tar", "-cf", "b.tar", "zeros"});
    lancer(d.chemin(), {"xz", "-k", "b.tar"});
    auto l = ouvrir_archive(d / "b.tar.xz");
    ASSERT_TRUE(l);
    ASSERT_LT(l->taille, 8000u);  // a ratio far beyond 1000

    OptionsExtraction o = options_vers(d / "dest");
    o.seuil_taux = 1 << 20;
    ControleTache c;
    auto r = extraire_selection(*l, std::nullopt, o, c);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "plafond");
    EXPECT_TRUE(r.error().detail().ends_with(" octets décompressés"));
    EXPECT_FALSE(fs::exists(d / "dest"));  // made by the extraction, left empty: removed

    OptionsExtraction plafond = options_vers(d / "dest2");
    plafond.plafond_octets = 3 << 20;
    auto p = extraire_selection(*l, std::nullopt, plafond, c);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().texte(), "plafond : 3145728 octets décompressés");

    OptionsExtraction accord = o;
    accord.destination = d / "dest3";
    accord.accord_bombe = true;
    auto a = extraire_selection(*l, std::nullopt, accord, c);
    ASSERT_TRUE(a) << a.error().texte();
    EXPECT_EQ(fs::file_size(d / "dest3/zeros"), 8u << 20);
}

TEST(Extraction, EspaceInsuffisantAvantToutEcrit) {
    DossierTemporaire d;
    ListeArchive l;
    l.format = FormatArchive::Tar;
    l.volumes = {d / "absent.tar"};
    EntreeArchive e;
    e.chemin = "enorme";
    e.taille = 1ULL << 60;
    l.entrees.push_back(e);
    ControleTache c;
    auto r = extraire_selection(l, std::nullopt, options_vers(d / "dest"), c);
    ASSERT_FALSE(r);
    ASSERT_TRUE(r.error().est<EspaceInsuffisant>());
    EXPECT_EQ(r.error().si<EspaceInsuffisant>()->necessaire, 1ULL << 60);
    EXPECT_FALSE(fs::exists(d / "dest"));
    EXPECT_EQ(c.octets_total.load(), 1ULL << 60);
}

TEST(Extraction, DatesEtAnnulation) {
    DossierTemporaire d;
    ecrire_fichier(d / "f", "x");
    lancer(d.chemin(), {"touch", "-d", "@1000000000", "f"});
    lancer(d.chemin(), {"tar", "-cf", "t.tar", "f"});
    auto l = ouvrir_archive(d / "t.tar");
    ASSERT_TRUE(l);
    ControleTache c;
    ASSERT_TRUE(extraire_selection(*l, std::nullopt, options_vers(d / "dest"), c));
    struct stat st{};
    ASSERT_EQ(::stat((d / "dest/f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000000);

    ControleTache annule;
    annule.annule = true;
    auto r = extraire_selection(*l, std::nullopt, options_vers(d / "dest2"), annule);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().est<Annule>());
    EXPECT_FALSE(fs::exists(d / "dest2"));
}

// The "./" entry of a tarball is the destination itself: no risk, nothing blocked, and the
// rest extracts; ".." stays a climb.
TEST(Extraction, RacineDeLArchiveIgnoreeSansBruit) {
    DossierTemporaire d;
    fs::create_directories(d / "src/sous");
    ecrire_fichier(d / "src/sous/f", "contenu");
    lancer(d / "src", {"tar", "-cf", "../x.tar", "."});
    auto l = ouvrir_archive(d / "x.tar");
    ASSERT_TRUE(l) << l.error().texte();
    ASSERT_EQ(l->entrees.front().chemin, "./");
    EXPECT_FALSE(l->entrees.front().piege.has_value());
    ControleTache c;
    auto r = extraire_selection(*l, std::nullopt, options_vers(d / "x"), c);
    ASSERT_TRUE(r) << r.error().texte();
    EXPECT_TRUE(r->bloques.empty()) << r->bloques.front().first;
    EXPECT_TRUE(r->erreurs.empty());
    EXPECT_EQ(lire_fichier(d / "x/sous/f"), "contenu");
    EXPECT_TRUE(est_racine(".", true));
    EXPECT_FALSE(est_racine("..", true));
    EXPECT_FALSE(est_racine("./", false));
}

TEST(Extraction, MemeNomDeuxFoisDansLArchive) {
    DossierTemporaire d;
    ecrire_fichier(d / "f", "premier");
    lancer(d.chemin(), {"tar", "-cf", "x.tar", "f"});
    ecrire_fichier(d / "f", "second!");
    lancer(d.chemin(), {"tar", "-rf", "x.tar", "f"});
    auto l = ouvrir_archive(d / "x.tar");
    ASSERT_TRUE(l);
    ASSERT_EQ(l->entrees.size(), 2u);
    EXPECT_TRUE(l->doublons);
    ControleTache c;
    auto r = extraire_selection(*l, std::nullopt, options_vers(d / "renommer"), c);
    ASSERT_TRUE(r);
    EXPECT_EQ(lire_fichier(d / "renommer/f"), "premier");
    EXPECT_EQ(lire_fichier(d / "renommer/f (2)"), "second!");
    OptionsExtraction o = options_vers(d / "remplacer");
    o.conflit = PolitiqueConflit::Remplacer;
    ASSERT_TRUE(extraire_selection(*l, std::nullopt, o, c));
    EXPECT_EQ(lire_fichier(d / "remplacer/f"), "second!");
    EXPECT_EQ(arborescence(d / "remplacer"), std::vector<std::string>{"f"});
}

TEST(Extraction, GrandsNombresDeFichiersEtNomRevenu) {
    // Many files, each published as it is complete; the first name comes back at the end.
    DossierTemporaire d;
    fs::create_directories(d / "src/t");
    for (int i = 0; i < 1100; ++i) ecrire_fichier(d / "src/t" / fmt::format("f{:04}", i), fmt::format("contenu {}", i));
    lancer(d / "src", {"tar", "-cf", "../g.tar", "t"});
    ecrire_fichier(d / "src/t/f0000", "revenu");
    lancer(d / "src", {"tar", "-rf", "../g.tar", "t/f0000"});
    auto l = ouvrir_archive(d / "g.tar");
    ASSERT_TRUE(l);
    std::vector<fs::path> marques;
    OptionsExtraction o = options_vers(d / "dest");
    o.apres_extraction = [&](const fs::path& p) { marques.push_back(p); };
    ControleTache c;
    auto r = extraire_selection(*l, std::nullopt, o, c);
    ASSERT_TRUE(r) << r.error().texte();
    EXPECT_EQ(r->extraits, 1101u);
    EXPECT_EQ(marques.size(), 1101u);
    EXPECT_TRUE(r->erreurs.empty());
    EXPECT_EQ(lire_fichier(d / "dest/t/f0000"), "contenu 0");
    EXPECT_EQ(lire_fichier(d / "dest/t/f0000 (2)"), "revenu");
    EXPECT_EQ(lire_fichier(d / "dest/t/f1099"), "contenu 1099");
    EXPECT_EQ(arborescence(d / "dest/t").size(), 1101u);
}

// Names the file system refuses belong to their entry: the walk goes on with the next one.
TEST(Extraction, NomsRefusesParLeDisqueNArretentPasLExtraction) {
    DossierTemporaire d;
    const std::string cjk = [] {
        std::string s;
        for (int i = 0; i < 83; ++i) s += "漢";
        return s + ".txt";  // 253 bytes: the file fits, a temporary name of 120 characters would not
    }();
    python(R"(
import io, sys, tarfile
def fichier(t, nom, donnees=b"x"):
    i = tarfile.TarInfo(nom); i.size = len(donnees); t.addfile(i, io.BytesIO(donnees))
with tarfile.open(sys.argv[1], "w", format=tarfile.PAX_FORMAT) as t:
    fichier(t, "avant.txt")
    fichier(t, sys.argv[2], b"cjk")
    fichier(t, "n" * 256 + "/dedans.txt")
    fichier(t, "f", b"fichier")
    fichier(t, "f/sous.txt")
    fichier(t, "apres.txt", b"fin")
)",
           {(d / "n.tar").string(), cjk});
    auto l = ouvrir_archive(d / "n.tar");
    ASSERT_TRUE(l) << l.error().texte();
    ControleTache c;
    auto r = extraire_selection(*l, std::nullopt, options_vers(d / "dest"), c);
    ASSERT_TRUE(r) << r.error().texte();
    EXPECT_EQ(lire_fichier(d / "dest" / cjk), "cjk");
    EXPECT_EQ(lire_fichier(d / "dest/f"), "fichier");
    EXPECT_EQ(lire_fichier(d / "dest/apres.txt"), "fin");
    EXPECT_EQ(arborescence(d / "dest"), (std::vector<std::string>{"apres.txt", "avant.txt", "f", cjk}));
    EXPECT_EQ(r->bloques, (std::vector<std::pair<std::string, std::string>>{{std::string(256, 'n') + "/dedans.txt", "nom-invalide"}}));
    EXPECT_EQ(r->erreurs, (std::vector<std::pair<std::string, std::string>>{{"f/sous.txt", "es"}}));
    EXPECT_EQ(r->extraits, 4u);
}

// Whatever already has a temporary name, an entry extracted earlier or a file of the user's,
// is never removed: the file being written takes another temporary name.
TEST(Extraction, UnNomTemporairePrisNEstJamaisEfface) {
    DossierTemporaire d;
    ecrire_fichier(d / "src/.a.zizuze-part", "entree 1");
    ecrire_fichier(d / "src/a", "entree 2");
    lancer(d / "src", {"tar", "-cf", "../t3.tar", ".a.zizuze-part", "a"});
    lancer(d / "src", {"tar", "-cf", "../t4.tar", "a"});

    auto t3 = ouvrir_archive(d / "t3.tar");
    ASSERT_TRUE(t3);
    ControleTache c;
    auto r3 = extraire_selection(*t3, std::nullopt, options_vers(d / "d3"), c);
    ASSERT_TRUE(r3) << r3.error().texte();
    EXPECT_EQ(r3->extraits, 2u);
    EXPECT_EQ(lire_fichier(d / "d3/.a.zizuze-part"), "entree 1");
    EXPECT_EQ(lire_fichier(d / "d3/a"), "entree 2");

    ecrire_fichier(d / "d4/.a.zizuze-part", "a moi");
    fs::create_symlink(d / "ailleurs", d / "d4/.a.2.zizuze-part");
    auto t4 = ouvrir_archive(d / "t4.tar");
    ASSERT_TRUE(t4);
    auto r4 = extraire_selection(*t4, std::nullopt, options_vers(d / "d4"), c);
    ASSERT_TRUE(r4) << r4.error().texte();
    EXPECT_EQ(r4->extraits, 1u);
    EXPECT_EQ(lire_fichier(d / "d4/.a.zizuze-part"), "a moi");
    EXPECT_TRUE(fs::is_symlink(d / "d4/.a.2.zizuze-part"));
    EXPECT_FALSE(fs::exists(d / "ailleurs"));
    EXPECT_EQ(lire_fichier(d / "d4/a"), "entree 2");
    EXPECT_EQ(arborescence(d / "d4"), (std::vector<std::string>{".a.2.zizuze-part", ".a.zizuze-part", "a"}));
}
