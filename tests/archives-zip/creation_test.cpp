// Archive creation: sources gathered from real trees, archives checked by 7zz, unzip and
// GNU tar, read back by our reader; volumes, dates, refusals and cancelling.
#include "outils.hpp"
#include "support/sans_fil.hpp"

#include "archives_coeur/creation.hpp"
#include "archives_coeur/zip/ecrivain.hpp"
#include "archives_coeur/zip/lecteur.hpp"

#include <sched.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <system_error>
#include <thread>

namespace zizuze::archives::test {
namespace {

std::vector<std::string> noms(const std::vector<ElementSource>& l) {
    std::vector<std::string> r;
    for (const auto& e : l) r.push_back(e.nom);
    return r;
}

TEST(Sources, CollisionsOrdreLiensEtProfondeur) {
    DossierTemporaire d("sources");
    ecrire(d / "a" / "rapport.pdf", "1");
    ecrire(d / "b" / "Rapport.PDF", "2");
    for (const char* p : {"p1", "p2", "p3"}) ecrire(d / p / "photos" / "img.jpg", p);
    ecrire(d / "c" / "archive.tar.gz", "x");
    ecrire(d / "e" / ".profile", "x");
    ecrire(d / "f" / ".profile", "y");
    ecrire(d / "g" / "notes.old" / "n", "n");
    ecrire(d / "h" / "notes.old" / "n", "n");
    ecrire(d / "t" / "b.txt", "b");
    ecrire(d / "t" / "A.txt", "A");
    ecrire(d / "t" / "a.txt", "a");
    fs::create_directories(d / "t" / "vide");
    fs::create_symlink(d / "t" / "a.txt", d / "t" / "lien");
    fs::create_symlink(d / "t" / "a.txt", d / "lien-seul");
    std::vector<std::string> sources;
    for (const char* s : {"a/rapport.pdf", "b/Rapport.PDF", "p1/photos", "p2/photos", "p3/photos", "c/archive.tar.gz",
                          "c/archive.tar.gz", "e/.profile", "f/.profile", "g/notes.old", "h/notes.old", "lien-seul", "t"})
        sources.push_back((d / s).string());
    ControleTache controle;
    auto l = rassembler_sources(sources, controle);
    ASSERT_TRUE(l) << l.error().texte();
    EXPECT_EQ(noms(*l), (std::vector<std::string>{
                            "rapport.pdf", "Rapport (2).PDF", "photos", "photos/img.jpg", "photos (2)",
                            "photos (2)/img.jpg", "photos (3)", "photos (3)/img.jpg", "archive.tar.gz",
                            "archive.tar (2).gz", ".profile", ".profile (2)", "notes.old", "notes.old/n",
                            "notes.old (2)", "notes.old (2)/n", "t", "t/A.txt", "t/a.txt", "t/b.txt", "t/vide"}));
    EXPECT_TRUE(l->back().dossier);
    EXPECT_EQ(l->front().taille, 1u);

    // A path without a last component is named "disque".
    auto sans_nom = rassembler_sources({(d / "t" / "..").string()}, controle);
    ASSERT_TRUE(sans_nom);
    EXPECT_EQ(sans_nom->front().nom, "disque");
    EXPECT_EQ(sans_nom->at(1).nom, "disque/a");
    auto absent = rassembler_sources({(d / "absent").string()}, controle);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().code(), "es");
}

TEST(Sources, ProfondeurLimiteeA200) {
    DossierTemporaire d("profond");
    fs::path p = d / "r";
    for (int i = 0; i < 205; ++i) p /= "d";
    fs::create_directories(p);
    ControleTache controle;
    auto l = rassembler_sources({(d / "r").string()}, controle);
    ASSERT_TRUE(l) << l.error().texte();
    EXPECT_EQ(l->size(), 201u);  // the source and 200 levels below it
}

struct Cree {
    DossierTemporaire d{"creation"};
    fs::path src;
    std::vector<ElementSource> elements;
    Cree(std::size_t aleatoires = 200000) {
        src = d / "src";
        arbre_sources(src, aleatoires);
        fs::create_directories(src / "vide");
        ecrire(src / std::string(150, 'l') / "fichier au nom très long.txt", "long");
        ControleTache c;
        elements = rassembler_sources({src.string()}, c).value();
    }
};

TEST(CreationZip, NiveauxEtMotDePasseVerifiesParLesOutils) {
    for (std::uint32_t niveau : {0u, 1u, 6u, 9u, 12u}) {
        Cree c;
        OptionsCreation o;
        o.niveau = niveau;
        ControleTache controle;
        auto r = creer_archive(c.d / "sortie" / "a.zip", c.elements, o, controle);
        ASSERT_TRUE(r) << r.error().texte();
        EXPECT_EQ(*r, std::vector<std::string>{(c.d / "sortie" / "a.zip").string()});
        EXPECT_EQ(controle.entrees_faites.load(), controle.entrees_total.load());
        EXPECT_EQ(controle.octets_faits.load(), controle.octets_total.load());
        auto t = executer({"7zz", "t", (c.d / "sortie" / "a.zip").string()});
        EXPECT_EQ(t.code, 0) << t.sortie;
        auto u = executer({"unzip", "-tq", (c.d / "sortie" / "a.zip").string()});
        EXPECT_EQ(u.code, 0) << u.sortie;
        lancer(c.d.chemin(), {"unzip", "-q", "sortie/a.zip", "-d", "x"});
        EXPECT_EQ(empreintes(c.d / "x" / "src"), empreintes(c.src));
        EXPECT_TRUE(fs::is_directory(c.d / "x" / "src" / "vide"));
        EXPECT_EQ(fs::status(c.d / "x" / "src" / "texte.txt").permissions() & fs::perms::all,
                  fs::perms(0644));
        // Stored at level 0, deflated otherwise.
        auto f = FichierLecture::ouvrir(c.d / "sortie" / "a.zip");
        auto a = ArchiveZip::ouvrir(**f);
        ASSERT_TRUE(a);
        for (const auto& e : a->entrees()) {
            if (e.nom == "src/texte.txt") {
                EXPECT_EQ(e.methode, niveau == 0 ? 0 : 8);
            }
        }
    }
}

TEST(CreationZip, Aes256) {
    Cree c;
    OptionsCreation o;
    o.mdp = "Fort et long";
    ControleTache controle;
    const fs::path zip = c.d / "a.zip";
    ASSERT_TRUE(creer_archive(zip, c.elements, o, controle));
    auto t = executer({"7zz", "t", "-pFort et long", zip.string()});
    EXPECT_EQ(t.code, 0) << t.sortie;
    auto faux = executer({"7zz", "t", "-pautre", zip.string()});
    EXPECT_NE(faux.code, 0);
    auto liste = ouvrir_archive(zip, std::string("Fort et long"));
    ASSERT_TRUE(liste);
    for (const auto& e : liste->entrees) EXPECT_EQ(e.chiffree, !e.dossier) << e.chemin;
    Recu r = tout_lire(*liste);
    EXPECT_TRUE(r.erreurs.empty());
    EXPECT_EQ(r.donnees["src/sous/profond/note.md"], zizuze::test::lire_fichier(c.src / "sous" / "profond" / "note.md"));
}

TEST(CreationTar, GzipEtZstdLusParGnuTar) {
    for (auto [format, option] : {std::pair{FormatCreation::TarGz, "-z"}, std::pair{FormatCreation::TarZst, "--zstd"}}) {
        Cree c;
        OptionsCreation o;
        o.format = format;
        o.niveau = 0;
        ControleTache controle;
        const fs::path a = c.d / "a.tar";
        ASSERT_TRUE(creer_archive(a, c.elements, o, controle));
        auto t = executer({"tar", option, "-tf", a.string()});
        ASSERT_EQ(t.code, 0) << t.erreurs;
        EXPECT_NE(t.sortie.find(std::string(150, 'l') + "/fichier au nom très long.txt"), std::string::npos);
        EXPECT_EQ(t.erreurs, "");
        fs::create_directories(c.d / "x");
        lancer(c.d / "x", {"tar", option, "-xf", a.string()});
        EXPECT_EQ(empreintes(c.d / "x" / "src"), empreintes(c.src));
        // Our own reader lists it as a compressed tar.
        auto liste = ouvrir_archive(a);
        ASSERT_TRUE(liste) << liste.error().texte();
        EXPECT_EQ(liste->format, format == FormatCreation::TarGz ? FormatArchive::TarGz : FormatArchive::TarZst);
    }
}

TEST(Creation, MotDePasseRefuseAvecTar) {
    DossierTemporaire d("refus");
    OptionsCreation o;
    o.format = FormatCreation::TarGz;
    o.mdp = "x";
    ControleTache controle;
    auto r = creer_archive(d / "nouveau" / "a.tgz", {}, o, controle);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().texte(), "non-pris-en-charge : mot de passe : zip ou 7z seulement");
    EXPECT_FALSE(fs::exists(d / "nouveau"));
    EXPECT_EQ(lire_format_creation("tar.zst"), FormatCreation::TarZst);
    EXPECT_EQ(lire_format_creation("tgz"), FormatCreation::TarGz);
    EXPECT_FALSE(lire_format_creation("ZIP"));
}

TEST(Creation7z, ParLeMemeChemin) {
    Cree c;
    OptionsCreation o;
    o.format = FormatCreation::SeptZ;
    o.mdp = "Fort et long";
    o.chiffrer_noms = true;
    ControleTache controle;
    const fs::path a = c.d / "a.7z";
    auto r = creer_archive(a, c.elements, o, controle);
    ASSERT_TRUE(r) << r.error().texte();
    auto t = executer({"7zz", "t", "-pFort et long", a.string()});
    EXPECT_EQ(t.code, 0) << t.sortie;
    EXPECT_NE(executer({"7zz", "l", "-p", a.string()}).code, 0);
    auto liste = ouvrir_archive(a, std::string("Fort et long"));
    ASSERT_TRUE(liste) << liste.error().texte();
    EXPECT_EQ(tout_lire(*liste).donnees["src/binaire.bin"], zizuze::test::lire_fichier(c.src / "binaire.bin"));
}

TEST(Creation, ArchivesVides) {
    DossierTemporaire d("vides");
    for (auto f : {FormatCreation::Zip, FormatCreation::TarGz, FormatCreation::TarZst}) {
        OptionsCreation o;
        o.format = f;
        ControleTache controle;
        const fs::path a = d / ("v" + std::to_string(static_cast<int>(f)));
        ASSERT_TRUE(creer_archive(a, {}, o, controle));
        if (f == FormatCreation::Zip) {
            EXPECT_EQ(fs::file_size(a), 22u);
            EXPECT_EQ(executer({"7zz", "t", a.string()}).code, 0);
        } else {
            EXPECT_EQ(executer({"tar", f == FormatCreation::TarGz ? "-z" : "--zstd", "-tf", a.string()}).code, 0);
        }
    }
}

TEST(Creation, VolumesEnTranches) {
    Cree c(300000);
    OptionsCreation o;
    o.niveau = 0;
    o.volume = 100;  // raised to 4096
    ControleTache controle;
    const fs::path zip = c.d / "v.zip";
    auto r = creer_archive(zip, c.elements, o, controle);
    ASSERT_TRUE(r) << r.error().texte();
    ASSERT_GT(r->size(), 2u);
    EXPECT_EQ((*r)[0], zip.string() + ".001");
    EXPECT_EQ(fs::file_size((*r)[0]), 4096u);
    auto t = executer({"7zz", "t", (*r)[0]});
    EXPECT_EQ(t.code, 0) << t.sortie;
    auto liste = ouvrir_archive((*r)[0]);
    ASSERT_TRUE(liste) << liste.error().texte();
    EXPECT_EQ(tout_lire(*liste).donnees["src/binaire.bin"], zizuze::test::lire_fichier(c.src / "binaire.bin"));

    // One volume only: the file takes the output's name.
    OptionsCreation grand;
    grand.volume = 1 << 30;
    auto seul = creer_archive(c.d / "s.zip", c.elements, grand, controle);
    ASSERT_TRUE(seul);
    EXPECT_EQ(*seul, std::vector<std::string>{(c.d / "s.zip").string()});
    EXPECT_TRUE(fs::exists(c.d / "s.zip"));
    EXPECT_FALSE(fs::exists(c.d / "s.zip.001"));
}

TEST(Creation, DatesEnUtcEt1975) {
    DossierTemporaire d("dates");
    ecrire(d / "vieux.txt", "1975");
    ecrire(d / "recent.txt", "2021");
    struct timeval tv[2] = {{157766400, 0}, {157766400, 0}};  // 1975-01-01
    ::utimes((d / "vieux.txt").c_str(), tv);
    struct timeval tv2[2] = {{1614519930, 0}, {1614519930, 0}};  // 2021-02-28 13:45:30 UTC
    ::utimes((d / "recent.txt").c_str(), tv2);
    ControleTache controle;
    auto l = rassembler_sources({(d / "vieux.txt").string(), (d / "recent.txt").string()}, controle);
    ASSERT_TRUE(l);
    ASSERT_TRUE(creer_archive(d / "a.zip", *l, {}, controle));
    auto liste = ouvrir_archive(d / "a.zip");
    ASSERT_TRUE(liste);
    EXPECT_EQ(liste->entrees[0].date, 315532800);  // 1980-01-01 00:00:00
    EXPECT_EQ(liste->entrees[1].date, 1614519930);
    OptionsCreation o;
    o.format = FormatCreation::TarGz;
    ASSERT_TRUE(creer_archive(d / "a.tgz", *l, o, controle));
    auto t = executer({"env", "TZ=UTC", "tar", "--full-time", "-tvzf", (d / "a.tgz").string()});
    EXPECT_NE(t.sortie.find("1975-01-01 00:00:00 vieux.txt"), std::string::npos) << t.sortie;
}

TEST(Creation, AnnulationEtSourceIllisible) {
    Cree c(2000000);
    ControleTache controle;
    controle.annule = true;
    auto r = creer_archive(c.d / "a.zip", c.elements, {}, controle);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "annule");
    EXPECT_FALSE(fs::exists(c.d / ".a.zip.zizuze-part"));
    EXPECT_FALSE(fs::exists(c.d / "a.zip"));

    fs::remove(c.src / "binaire.bin");
    ControleTache c2;
    OptionsCreation volumes;
    volumes.volume = 4096;
    auto v = creer_archive(c.d / "a.zip", c.elements, volumes, c2);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().code(), "es");
    for (auto& e : fs::directory_iterator(c.d.chemin())) EXPECT_FALSE(e.path().filename().string().starts_with("a.zip")) << e.path();
}

// A link planted at the temporary name is never followed, and a source that became a link
// or a pipe after it was gathered is refused, never followed or waited on.
TEST(Creation, LiensEtTubesPlantesNeSontPasSuivis) {
    for (FormatCreation format : {FormatCreation::Zip, FormatCreation::SeptZ, FormatCreation::TarGz}) {
        Cree c(1000);
        ecrire(c.d / "victime.txt", "intact");
        fs::create_symlink(c.d / "victime.txt", c.d / ".a.zizuze-part");
        OptionsCreation o;
        o.format = format;
        ControleTache controle;
        auto r = creer_archive(c.d / "a", c.elements, o, controle);
        ASSERT_TRUE(r) << r.error().texte();
        auto t = executer({"7zz", "t", (c.d / "a").string()});
        EXPECT_EQ(t.code, 0) << t.sortie;
        EXPECT_TRUE(zizuze::test::lire_fichier(c.d / "victime.txt") == "intact");
        EXPECT_TRUE(fs::is_symlink(c.d / ".a.zizuze-part"));

        for (const char* piege : {"lien", "tube"}) {
            fs::remove(c.src / "texte.txt");
            if (std::string(piege) == "lien") fs::create_symlink(c.d / "victime.txt", c.src / "texte.txt");
            else ASSERT_EQ(::mkfifo((c.src / "texte.txt").c_str(), 0600), 0);
            auto refus = creer_archive(c.d / piege, c.elements, o, controle);
            ASSERT_FALSE(refus) << piege;
            EXPECT_EQ(refus.error().code(), "es") << piege;
            EXPECT_FALSE(fs::exists(c.d / piege)) << piege;
        }
    }
}

// Past 4 GiB the large-file records are needed: 4 GiB + 1 MiB of zeros, deflated fast.
TEST(CreationZip, Zip64AuDelaDe4Gio) {
    DossierTemporaire d("zip64");
    const fs::path zip = d / "g.zip";
    {
        auto f = FichierEcriture::creer(zip, 1 << 20);
        ASSERT_TRUE(f);
        EcrivainZip z(**f);
        OptionsEntreeZip o;
        o.niveau = 1;
        o.grand = true;
        ASSERT_TRUE(z.commencer_fichier("zeros.bin", o));
        std::vector<std::uint8_t> zeros(1 << 22);
        const std::uint64_t total = (std::uint64_t(1) << 32) + (1 << 20);
        for (std::uint64_t fait = 0; fait < total; fait += zeros.size()) {
            auto n = std::min<std::uint64_t>(zeros.size(), total - fait);
            ASSERT_TRUE(z.ecrire(std::span<const std::uint8_t>(zeros.data(), n)));
        }
        ASSERT_TRUE(z.finir_fichier());
        OptionsEntreeZip petit;
        ASSERT_TRUE(z.commencer_fichier("petit.txt", petit));
        ASSERT_TRUE(z.ecrire(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("ok"), 2)));
        ASSERT_TRUE(z.finaliser());
        ASSERT_TRUE((*f)->fermer());
    }
    auto t = executer({"7zz", "t", zip.string()});
    EXPECT_EQ(t.code, 0) << t.sortie;
    auto liste = ouvrir_archive(zip);
    ASSERT_TRUE(liste) << liste.error().texte();
    EXPECT_EQ(liste->entrees[0].taille, (std::uint64_t(1) << 32) + (1 << 20));
}

// Members deflated ahead on several threads make the very archive one thread makes, in the
// order of the list: many small files around larger ones, and a file that grew past what is
// deflated in memory between gathering and writing.
TEST(CreationZip, MemesOctetsSurUnOuPlusieursProcesseurs) {
    struct Cas {
        const char* nom;
        std::uint64_t croissance;  // bytes appended to binaire.bin after gathering
    };
    for (const Cas& cas : {Cas{"petits fichiers", 0}, Cas{"fichier grossi", (64u << 20) + 4096}}) {
        SCOPED_TRACE(cas.nom);
        Cree c;
        for (int i = 0; i < 300; ++i)
            ecrire(c.src / "serie" / ("f" + std::to_string(i) + ".txt"),
                   i % 7 == 0 ? aleatoire(40000 + i, i) : std::string(100 + i * 13, static_cast<char>('a' + i % 26)));
        ControleTache rassemblement;
        c.elements = rassembler_sources({c.src.string()}, rassemblement).value();
        if (cas.croissance) {
            std::ofstream(c.src / "binaire.bin", std::ios::binary | std::ios::app)
                << std::string(cas.croissance, 'z');
        }
        cpu_set_t tous;
        ASSERT_EQ(::sched_getaffinity(0, sizeof tous, &tous), 0);
        std::map<int, std::string> empreintes_zip;
        std::map<int, std::uint64_t> octets;
        for (int processeurs : {1, 0}) {
            cpu_set_t un;
            CPU_ZERO(&un);
            for (int k = 0; k < CPU_SETSIZE; ++k)
                if (CPU_ISSET(k, &tous)) {
                    CPU_SET(k, &un);
                    break;
                }
            ASSERT_EQ(::sched_setaffinity(0, sizeof(cpu_set_t), processeurs == 1 ? &un : &tous), 0);
            const fs::path zip = c.d / ("p" + std::to_string(processeurs) + ".zip");
            ControleTache controle;
            auto r = creer_archive(zip, c.elements, {}, controle);
            ASSERT_EQ(::sched_setaffinity(0, sizeof tous, &tous), 0);
            ASSERT_TRUE(r) << r.error().texte();
            EXPECT_EQ(controle.entrees_faites.load(), controle.entrees_total.load());
            empreintes_zip[processeurs] = sha256(zip);
            octets[processeurs] = controle.octets_faits.load();
        }
        EXPECT_EQ(empreintes_zip[1], empreintes_zip[0]);
        EXPECT_EQ(octets[1], octets[0]);
        const fs::path zip = c.d / "p0.zip";
        auto t = executer({"7zz", "t", zip.string()});
        EXPECT_EQ(t.code, 0) << t.sortie;
        lancer(c.d.chemin(), {"unzip", "-q", zip.string(), "-d", "x"});
        EXPECT_EQ(empreintes(c.d / "x" / "src"), empreintes(c.src));
        auto liste = ouvrir_archive(zip);
        ASSERT_TRUE(liste) << liste.error().texte();
        std::vector<std::string> attendus, lus;
        auto sans_barre = [](std::string n) {
            while (n.ends_with('/')) n.pop_back();
            return n;
        };
        for (const auto& e : c.elements) attendus.push_back(sans_barre(e.nom));
        for (const auto& e : liste->entrees) lus.push_back(sans_barre(e.chemin));
        EXPECT_EQ(lus, attendus);
    }
}

// With no thread to spare (the user's process limit reached), a zip is still made, on the
// calling thread, the same bytes as on one processor, instead of the failure ending the worker.
TEST(CreationZip, SansFilDisponibleCreeSurLeFilAppelant) {
    Cree c;
    ControleTache controle;
    const fs::path temoin = c.d / "temoin.zip";
    cpu_set_t tous, un;
    ASSERT_EQ(::sched_getaffinity(0, sizeof tous, &tous), 0);
    CPU_ZERO(&un);
    for (int k = 0; k < CPU_SETSIZE; ++k)
        if (CPU_ISSET(k, &tous)) {
            CPU_SET(k, &un);
            break;
        }
    ASSERT_EQ(::sched_setaffinity(0, sizeof un, &un), 0);
    auto r = creer_archive(temoin, c.elements, {}, controle);
    ASSERT_EQ(::sched_setaffinity(0, sizeof tous, &tous), 0);
    ASSERT_TRUE(r) << r.error().texte();

    const fs::path sortie = c.d / "sortie";
    fs::create_directories(sortie);
    ::chown(sortie.c_str(), 65534, 65534);
    for (fs::path p = c.d.chemin(); p != p.root_path(); p = p.parent_path())
        fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    for (const auto& e : fs::recursive_directory_iterator(c.src))
        fs::permissions(e.path(), e.is_directory() ? fs::perms::others_read | fs::perms::others_exec
                                                   : fs::perms::others_read,
                        fs::perm_options::add);
    fs::permissions(c.src, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const int statut = zizuze::test::statut_sans_fil([&] {
        ControleTache ctl;
        return creer_archive(sortie / "a.zip", c.elements, {}, ctl) ? 0 : 5;
    });
    ASSERT_EQ(statut, 0);
    EXPECT_EQ(sha256(sortie / "a.zip"), sha256(temoin));
}

} // namespace
} // namespace zizuze::archives::test
