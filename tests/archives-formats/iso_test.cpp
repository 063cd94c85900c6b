// Disc images made by xorriso and genisoimage (Joliet), and small images written here to show
// the name rules, the walk's order, loops, truncation and UDF-only images.
#include "aide.hpp"

#include "archives_coeur/formats/iso_volume.hpp"
#include "archives_coeur/base/lecteur_borne.hpp"
#include "archives_coeur/base/volumes.hpp"

using namespace zizuze::archives;
using namespace zizuze::archives::test;

namespace {

void creer_arbre_iso(const fs::path& r) {
    fs::create_directories(r / "Dossier Avec Un Nom Long/Sous-Dossier");
    fs::create_directories(r / "vide");
    ecrire_fichier(r / "LisezMoi en Casse Mixte.txt", "bonjour\n");
    ecrire_fichier(r / "Dossier Avec Un Nom Long/données été.bin", std::string(70000, 'z') + "fin");
    ecrire_fichier(r / "Dossier Avec Un Nom Long/Sous-Dossier/profond.txt", "profond");
    ecrire_fichier(r / "Dossier Avec Un Nom Long/rien", "");
}

std::size_t profondeur(const std::string& c) { return static_cast<std::size_t>(std::count(c.begin(), c.end(), '/')); }

TEST(Iso, ImagesJolietDesOutilsListeesEtExtraites) {
    DossierTemporaire d;
    creer_arbre_iso(d / "src");
    for (std::vector<std::string> outil : {std::vector<std::string>{"xorriso", "-as", "mkisofs"},
                                           std::vector<std::string>{"genisoimage"}}) {
        SCOPED_TRACE(outil[0]);
        fs::path image = d / (outil[0] + ".iso");
        outil.insert(outil.end(), {"-J", "-quiet", "-o", image.string(), (d / "src").string()});
        lancer(d.chemin(), outil);
        auto l = ouvrir_archive(image);
        ASSERT_TRUE(l) << l.error().texte();
        EXPECT_EQ(l->format, FormatArchive::Iso);
        // Joliet names (long, mixed case), as 7-Zip lists them.
        EXPECT_EQ(vue_de(*l), vue_7zz(image));
        ASSERT_TRUE(trouver(*l, "LisezMoi en Casse Mixte.txt"));
        EXPECT_TRUE(trouver(*l, "LisezMoi en Casse Mixte.txt")->date.has_value());
        // The walk's order: a directory's own records, then each subdirectory's contents.
        std::size_t dernier_racine = 0, premier_profond = l->entrees.size();
        for (const auto& e : l->entrees) {
            EXPECT_EQ(e.index, static_cast<std::uint64_t>(&e - l->entrees.data()));
            if (profondeur(e.chemin) == 0) dernier_racine = std::max<std::size_t>(dernier_racine, e.index);
            else premier_profond = std::min<std::size_t>(premier_profond, e.index);
        }
        EXPECT_LT(dernier_racine, premier_profond);
        verifier_extraction(*l, d / "src", d / ("sortie-" + outil[0]));
        // One entry alone, by its index.
        const EntreeArchive* p = trouver(*l, "Dossier Avec Un Nom Long/Sous-Dossier/profond.txt");
        ASSERT_TRUE(p);
        auto m = tout_extraire(*l, std::set<std::uint64_t>{p->index});
        EXPECT_TRUE(m->fin);
        EXPECT_EQ(m->recepteur.octets.size(), 1u);
        EXPECT_EQ(m->recepteur.octets[p->index], "profond");
    }
}

// A small image written by hand: primary descriptor only.
struct ImageIso {
    std::string octets = std::string(21 * 2048, '\0');

    static std::string enregistrement(std::string_view nom, std::uint32_t bloc, std::uint32_t taille, bool dossier,
                                      std::array<std::uint8_t, 7> date = {80, 1, 1, 0, 0, 0, 4}) {
        std::string r(33 + nom.size() + (nom.size() % 2 == 0 ? 1 : 0), '\0');
        r[0] = static_cast<char>(r.size());
        for (int i = 0; i < 4; ++i) {
            r[2 + i] = static_cast<char>(bloc >> (8 * i));
            r[9 - i] = static_cast<char>(bloc >> (8 * i));
            r[10 + i] = static_cast<char>(taille >> (8 * i));
            r[17 - i] = static_cast<char>(taille >> (8 * i));
        }
        for (int i = 0; i < 7; ++i) r[18 + i] = static_cast<char>(date[i]);
        r[25] = dossier ? 2 : 0;
        r[32] = static_cast<char>(nom.size());
        r.replace(33, nom.size(), nom);
        return r;
    }
    void ecrire(std::size_t bloc, std::size_t decalage, std::string_view s) { octets.replace(bloc * 2048 + decalage, s.size(), s); }

    ImageIso() {
        ecrire(16, 0, "\x01" "CD001\x01");
        ecrire(16, 156, enregistrement(std::string_view("\0", 1), 18, 2048, true));
        ecrire(17, 0, "\xff" "CD001\x01");
        std::string racine = enregistrement(std::string_view("\0", 1), 18, 2048, true) +
                             enregistrement("\x01", 18, 2048, true) + enregistrement("README.TXT;1", 20, 5, false) +
                             enregistrement("NOTES.;1", 20, 5, false, {80, 0, 1, 0, 0, 0, 0}) +
                             enregistrement("A;B", 20, 3, false) + enregistrement("BOUCLE", 18, 2048, true) +
                             enregistrement("SUB", 19, 2048, true);
        ecrire(18, 0, racine);
        std::string sous = enregistrement(std::string_view("\0", 1), 19, 2048, true) +
                           enregistrement("\x01", 18, 2048, true) + enregistrement("F.TXT;1", 20, 5, false) +
                           enregistrement("RETOUR", 18, 2048, true);
        ecrire(19, 0, sous);
        ecrire(20, 0, "hello");
    }
};

TEST(Iso, NomsOrdreBouclesEtDates) {
    DossierTemporaire d;
    ImageIso image;
    ecrire_fichier(d / "main.iso", image.octets);
    auto l = ouvrir_archive(d / "main.iso");
    ASSERT_TRUE(l) << l.error().texte();
    std::vector<std::string> chemins;
    for (const auto& e : l->entrees) chemins.push_back(e.chemin);
    // Directories met twice (a loop back to the root) are walked once.
    EXPECT_EQ(chemins, (std::vector<std::string>{"README.TXT", "NOTES", "A;B", "BOUCLE", "SUB", "SUB/F.TXT", "SUB/RETOUR"}));
    EXPECT_EQ(l->entrees[0].date, 315529200);  // 1980-01-01 00:00:00, one hour east of UTC
    EXPECT_FALSE(l->entrees[1].date.has_value());  // month 0
    auto m = tout_extraire(*l);
    ASSERT_TRUE(m->fin) << m->fin.error().texte();
    EXPECT_EQ(m->recepteur.octets[0], "hello");
    EXPECT_EQ(m->recepteur.octets[2], "hel");
    EXPECT_EQ(m->recepteur.octets[5], "hello");
    EXPECT_EQ(m->recepteur.issues[4], "ok");
}

// Every record of a directory 64 levels deep carries the whole path above it: a megabyte of
// image would list hundreds of megabytes of names.
TEST(Iso, NomsProfondsAtteignentLePlafond) {
    constexpr std::size_t profond = 64, blocs_fichiers = 420, par_bloc = 60;
    std::string image((19 + profond + blocs_fichiers) * 2048, '\0');
    auto ecrire = [&](std::size_t bloc, std::string_view s) { image.replace(bloc * 2048, s.size(), s); };
    ecrire(16, "\x01" "CD001\x01");
    image.replace(16 * 2048 + 156, 34, ImageIso::enregistrement(std::string_view("\0", 1), 18, 2048, true));
    ecrire(17, "\xff" "CD001\x01");
    // Folder k (block 18 + k) holds folder k + 1, named with 221 bytes.
    const std::string nom_long(221, '\xff');
    for (std::uint32_t k = 0; k < profond; ++k) {
        const bool dernier = k + 1 == profond;
        ecrire(18 + k, ImageIso::enregistrement(nom_long, 19 + k, dernier ? blocs_fichiers * 2048 : 2048, true));
    }
    // The deepest folder's extent (blocks 19 + 63 on) is full of one-letter file records.
    std::string fichiers;
    for (std::size_t i = 0; i < par_bloc; ++i) fichiers += ImageIso::enregistrement("X", 20, 1, false);
    for (std::size_t b = 0; b < blocs_fichiers; ++b) ecrire(19 + profond - 1 + b, fichiers);
    DossierTemporaire d;
    ecrire_fichier(d / "profond.iso", image);
    auto l = ouvrir_archive(d / "profond.iso");
    ASSERT_FALSE(l) << l->entrees.size() << " entrées";
    EXPECT_TRUE(l.error().est<Plafond>()) << l.error().texte();
}

TEST(Iso, ImageTronqueeApresLArborescence) {
    DossierTemporaire d;
    ImageIso image;
    // A second file whose extent lies past the end of the image.
    image.ecrire(19, 0, ImageIso::enregistrement(std::string_view("\0", 1), 19, 2048, true) +
                            ImageIso::enregistrement("\x01", 18, 2048, true) +
                            ImageIso::enregistrement("F.TXT;1", 20, 5, false) +
                            ImageIso::enregistrement("LOIN.BIN;1", 40, 100000, false));
    ecrire_fichier(d / "coupe.iso", image.octets);
    auto l = ouvrir_archive(d / "coupe.iso");
    ASSERT_TRUE(l) << l.error().texte();
    const EntreeArchive* loin = trouver(*l, "SUB/LOIN.BIN");
    ASSERT_TRUE(loin);
    auto m = tout_extraire(*l);
    EXPECT_TRUE(m->fin);
    EXPECT_EQ(m->recepteur.issues[loin->index], "tronquee");
    EXPECT_EQ(m->recepteur.octets[trouver(*l, "SUB/F.TXT")->index], "hello");

    // A directory extent past the end fails the whole walk.
    image.octets.resize(19 * 2048 + 1000);
    ecrire_fichier(d / "arbre-coupe.iso", image.octets);
    auto l2 = ouvrir_archive(d / "arbre-coupe.iso");
    ASSERT_FALSE(l2);
    EXPECT_EQ(l2.error().code(), "tronquee");
}

// A file of 4 GiB and more is stored in several extents, one record each, all but the last
// flagged: one file of the summed size.
TEST(Iso, FichierEnPlusieursEtendues) {
    DossierTemporaire d;
    ImageIso image;
    image.octets.resize(23 * 2048);
    std::string premiere = ImageIso::enregistrement("GROS.BIN;1", 21, 2048, false);
    premiere[25] = '\x80';
    image.ecrire(19, 0, ImageIso::enregistrement(std::string_view("\0", 1), 19, 2048, true) +
                            ImageIso::enregistrement("\x01", 18, 2048, true) + premiere +
                            ImageIso::enregistrement("GROS.BIN;1", 22, 4, false) +
                            ImageIso::enregistrement("F.TXT;1", 20, 5, false));
    image.ecrire(21, 0, std::string(2048, 'a'));
    image.ecrire(22, 0, "fin!");
    ecrire_fichier(d / "etendues.iso", image.octets);
    auto l = ouvrir_archive(d / "etendues.iso");
    ASSERT_TRUE(l) << l.error().texte();
    const EntreeArchive* gros = trouver(*l, "SUB/GROS.BIN");
    ASSERT_TRUE(gros);
    EXPECT_EQ(gros->taille, 2052u);
    EXPECT_FALSE(trouver(*l, "SUB/GROS.BIN (2)"));
    auto m = tout_extraire(*l);
    ASSERT_TRUE(m->fin) << m->fin.error().texte();
    EXPECT_EQ(m->recepteur.octets[gros->index], std::string(2048, 'a') + "fin!");
    EXPECT_EQ(m->recepteur.octets[trouver(*l, "SUB/F.TXT")->index], "hello");
}

TEST(Iso, ImagesUdfSeulesEtSansRacine) {
    DossierTemporaire d;
    std::string udf(40000, '\0');
    udf.replace(16 * 2048, 6, std::string("\0BEA01", 6));
    udf.replace(17 * 2048, 6, std::string("\0NSR02", 6));
    udf.replace(18 * 2048, 6, std::string("\0TEA01", 6));
    ecrire_fichier(d / "disque.iso", udf);
    auto l = ouvrir_archive(d / "disque.iso");
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error().texte(), "non-pris-en-charge : UDF");

    ecrire_fichier(d / "rien.iso", std::string(40000, 'a'));
    auto r = ouvrir_archive(d / "rien.iso");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "format-inconnu");
}

TEST(Iso, NomsEtDates) {
    auto nom = [](std::string_view s, bool joliet = false) {
        return nom_iso(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), joliet);
    };
    EXPECT_EQ(nom("README.TXT;1"), "README.TXT");
    EXPECT_EQ(nom("NOTES.;1"), "NOTES");
    EXPECT_EQ(nom("A;B"), "A;B");
    EXPECT_EQ(nom("X;"), "X");
    EXPECT_EQ(nom("POINTS.."), "POINTS..");
    EXPECT_EQ(nom("\xff"), "\xff");
    // Joliet: UTF-16BE with a surrogate pair, a lone surrogate and an odd last byte.
    EXPECT_EQ(nom(std::string_view("\x00\xe9\xd8\x3d\xde\x00\xdc\x00\x41", 9), true), "é😀\xEF\xBF\xBD");
    EXPECT_EQ(date_en_secondes(1980, 1, 1, 0, 0, 0), 315532800);
    EXPECT_EQ(date_en_secondes(2023, 4, 31, 0, 0, 0), date_en_secondes(2023, 5, 1, 0, 0, 0));
    EXPECT_FALSE(date_en_secondes(2023, 13, 1, 0, 0, 0));
    EXPECT_FALSE(date_en_secondes(2023, 1, 1, 24, 0, 0));
    EXPECT_EQ(date_en_secondes(1969, 12, 31, 23, 59, 60), 0);
}

} // namespace

namespace {

// A tree as it lies on disk: regular files with their content, folders, and links with
// their targets, each by its path.
struct ArbreDisque {
    std::map<std::string, std::string> fichiers, liens;
    std::set<std::string> dossiers;
};

ArbreDisque arbre_disque(const fs::path& racine) {
    ArbreDisque a;
    for (auto it = fs::recursive_directory_iterator(racine); it != fs::recursive_directory_iterator(); ++it) {
        // Lexically: a link is named by itself, not by where it leads.
        const std::string chemin = it->path().lexically_relative(racine).string();
        if (it->is_symlink()) a.liens[chemin] = fs::read_symlink(it->path()).string();
        else if (it->is_directory()) a.dossiers.insert(chemin);
        else if (it->is_regular_file()) a.fichiers[chemin] = lire_fichier(it->path());
    }
    return a;
}

// What bsdtar makes of an image: its tree, made writable again (images made with -r are
// read-only) so that the test's folder can go.
ArbreDisque arbre_bsdtar(const fs::path& image, const fs::path& dossier) {
    fs::create_directories(dossier);
    lancer(dossier.parent_path(), {"env", "LC_ALL=C.UTF-8", "bsdtar", "-xf", image.string(), "-C", dossier.string()});
    lancer(dossier.parent_path(), {"chmod", "-R", "u+rwX", dossier.string()});
    return arbre_disque(dossier);
}

} // namespace

// Images made as users make them, with Rock Ridge (and Joliet, and zisofs compression): names
// as bsdtar gives them (long, mixed case, accents), links listed and blocked as links, a chain
// of folders deeper than ISO 9660 allows back at its place: the same tree as bsdtar's, less
// the links, which are never written.
TEST(Iso, ZisofsEtLiensRockRidgeCommeBsdtar) {
    DossierTemporaire d;
    const fs::path src = d / "src";
    fs::create_directories(src / "sous");
    std::string grand;
    for (int i = 0; grand.size() < 12345684; ++i) grand += "ligne " + std::to_string(i) + "\n";
    grand.resize(12345684);
    ecrire_fichier(src / "file", grand);
    ecrire_fichier(src / "sous/petit.txt", "bonjour\n");
    ecrire_fichier(src / "sous/zeros.bin", std::string(200000, '\0'));
    ecrire_fichier(src / "Nom Long Avec Majuscules et accents é.txt", "accents\n");
    std::string alea;
    for (std::uint32_t x = 7; alea.size() < 3000; x = x * 1103515245u + 12345u) alea.push_back(static_cast<char>(x >> 24));
    ecrire_fichier(src / "alea.bin", alea);
    // Nine levels: deeper than ISO 9660's eight, what genisoimage moves away.
    const fs::path profond = src / "un/deux/trois/quatre/cinq/six/sept/huit/neuf";
    fs::create_directories(profond);
    ecrire_fichier(profond / "fond.txt", "tout au fond\n");
    ecrire_fichier(src / "un/deux/trois/quatre/cinq/six/sept/huit/à huit.txt", "huit\n");
    fs::create_symlink("sous/petit.txt", src / "lien");
    fs::create_symlink("/nulle/part", src / "sous/casse");
    fs::create_symlink("un/deux", src / "vers-dossier");
    fs::create_symlink("../../../fond.txt", profond / "lien-profond");
    lancer(d.chemin(), {"mkzftree", "src", "zf"});

    struct Cas {
        std::string nom;
        std::vector<std::string> outil;
        std::string source;
        bool zisofs;
    };
    const std::vector<Cas> cas = {
        {"genisoimage-z-joliet", {"genisoimage", "-quiet", "-R", "-J", "-z"}, "zf", true},
        {"genisoimage-z", {"genisoimage", "-quiet", "-R", "-z"}, "zf", true},
        {"xorriso-z-joliet", {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J", "-z"}, "zf", true},
        {"genisoimage-rr-joliet", {"genisoimage", "-quiet", "-R", "-J"}, "src", false},
        {"genisoimage-r-joliet", {"genisoimage", "-quiet", "-r", "-J"}, "src", false},
        {"genisoimage-rr", {"genisoimage", "-quiet", "-R"}, "src", false},
        {"xorriso-rr", {"xorriso", "-as", "mkisofs", "-quiet", "-R"}, "src", false},
        {"xorriso-rr-joliet", {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J"}, "src", false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        fs::path image = d / (c.nom + ".iso");
        auto outil = c.outil;
        outil.insert(outil.end(), {"-o", image.string(), c.source});
        lancer(d.chemin(), outil);
        const ArbreDisque attendu = arbre_bsdtar(image, d / ("bsdtar-" + c.nom));
        // The peer's view: every file and link of the source, at their places.
        ASSERT_EQ(attendu.fichiers.size(), 7u);
        ASSERT_EQ(attendu.liens.size(), 4u);
        EXPECT_TRUE(attendu.fichiers.at("file") == grand);
        EXPECT_EQ(attendu.fichiers.at("un/deux/trois/quatre/cinq/six/sept/huit/neuf/fond.txt"), "tout au fond\n");

        auto l = ouvrir_archive(image);
        ASSERT_TRUE(l) << l.error().texte();
        OptionsExtraction o;
        o.destination = d / ("sortie-" + c.nom);
        ControleTache ctl;
        auto r = extraire_selection(*l, std::nullopt, o, ctl);
        ASSERT_TRUE(r) << r.error().texte();
        EXPECT_TRUE(r->erreurs.empty()) << r->erreurs.front().first << " : " << r->erreurs.front().second;

        const ArbreDisque obtenu = arbre_disque(o.destination);
        EXPECT_EQ(obtenu.liens.size(), 0u);
        EXPECT_EQ(obtenu.dossiers, attendu.dossiers);
        std::set<std::string> noms_obtenus, noms_attendus;
        for (const auto& [chemin, contenu] : obtenu.fichiers) noms_obtenus.insert(chemin);
        for (const auto& [chemin, contenu] : attendu.fichiers) noms_attendus.insert(chemin);
        EXPECT_EQ(noms_obtenus, noms_attendus);
        for (const auto& [chemin, contenu] : attendu.fichiers) {
            if (obtenu.fichiers.contains(chemin)) {
                EXPECT_TRUE(obtenu.fichiers.at(chemin) == contenu) << chemin;
            }
        }

        // The listing: the peer's folders, files and links, nothing more (no folder of moved
        // folders), links as links; the size listed is the real one, not the stored one.
        std::set<std::string> liste, liens;
        for (const auto& e : l->entrees) {
            liste.insert(e.chemin);
            if (e.lien) liens.insert(e.chemin);
        }
        std::set<std::string> pair = attendu.dossiers;
        pair.insert(noms_attendus.begin(), noms_attendus.end());
        for (const auto& [chemin, cible] : attendu.liens) pair.insert(chemin);
        EXPECT_EQ(liste, pair);
        std::set<std::string> liens_pair, bloques;
        for (const auto& [chemin, cible] : attendu.liens) liens_pair.insert(chemin);
        EXPECT_EQ(liens, liens_pair);
        for (const auto& b : r->bloques) {
            EXPECT_EQ(b.second, "lien") << b.first;
            bloques.insert(b.first);
        }
        EXPECT_EQ(bloques, liens_pair);
        const EntreeArchive* f = trouver(*l, "file");
        ASSERT_TRUE(f);
        EXPECT_EQ(f->taille, grand.size());
        if (c.zisofs) {
            EXPECT_LT(f->taille_compressee, grand.size() / 4);
        }
    }
}

// A file whose zisofs entry gives a block size zisofs cannot have is kept as stored, as
// bsdtar keeps it; the other files of the image are read as before.
TEST(Iso, ZisofsTailleDeBlocInvalideGardeLesOctetsStockes) {
    DossierTemporaire d;
    fs::create_directories(d / "src");
    ecrire_fichier(d / "src/f.txt", std::string(100000, 'a'));
    ecrire_fichier(d / "src/g.txt", std::string(90000, 'b'));
    lancer(d.chemin(), {"mkzftree", "src", "zf"});
    lancer(d.chemin(), {"genisoimage", "-quiet", "-R", "-z", "-o", "z.iso", "zf"});
    // The first "ZF" entry (f.txt's, files come in name order) gets block size 2^30.
    std::string octets = lire_fichier(d / "z.iso");
    const std::size_t zf = octets.find(std::string("ZF\x10\x01pz", 6));
    ASSERT_NE(zf, std::string::npos);
    octets[zf + 7] = 30;
    ecrire_fichier(d / "abime.iso", octets);
    const ArbreDisque attendu = arbre_bsdtar(d / "abime.iso", d / "bsdtar");
    ASSERT_EQ(attendu.fichiers.size(), 2u);
    ASSERT_EQ(attendu.fichiers.at("g.txt"), std::string(90000, 'b'));
    const std::string brut = attendu.fichiers.at("f.txt");
    ASSERT_NE(brut, std::string(100000, 'a'));
    ASSERT_TRUE(brut.starts_with("\x37\xE4\x53\x96\xC9\xDB\xD6\x07"));

    auto l = ouvrir_archive(d / "abime.iso");
    ASSERT_TRUE(l) << l.error().texte();
    const EntreeArchive* f = trouver(*l, "f.txt");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->taille, brut.size());
    auto m = tout_extraire(*l);
    ASSERT_TRUE(m->fin) << m->fin.error().texte();
    EXPECT_EQ(m->recepteur.issues[f->index], "ok");
    EXPECT_TRUE(m->recepteur.octets[f->index] == brut);
    EXPECT_EQ(m->recepteur.octets[trouver(*l, "g.txt")->index], std::string(90000, 'b'));
}
