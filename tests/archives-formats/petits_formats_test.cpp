// cpio (newc, crc, odc, binary), ar (GNU and BSD), cab (stored and MSZIP) made by the real
// tools, and LHA archives written here (no tool of the platform writes LHA).
#include "aide.hpp"
#include "octets.hpp"

#include "archives_coeur/formats/ar_membres.hpp"
#include "archives_coeur/formats/cpio_entete.hpp"
#include "archives_coeur/format.hpp"
#include "archives_coeur/risques.hpp"
#include "archives_coeur/base/volumes.hpp"

#include <fmt/format.h>

using namespace zizuze::archives;
using namespace zizuze::archives::test;

namespace {

void creer_arbre(const fs::path& r, bool avec_lien = true) {
    fs::create_directories(r / "sous/profond");
    ecrire_fichier(r / "a.txt", "bonjour");
    ecrire_fichier(r / "sous/b.bin", std::string(300001, 'b'));
    ecrire_fichier(r / "sous/profond/été.txt", "accents");
    ecrire_fichier(r / "vide", "");
    if (avec_lien) fs::create_symlink("a.txt", r / "lien");
}

std::vector<std::string> lignes(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    std::string l;
    while (std::getline(in, l))
        if (!l.empty()) v.push_back(l);
    return v;
}

std::vector<std::string> chemins(const ListeArchive& l) {
    std::vector<std::string> v;
    for (const auto& e : l.entrees) v.push_back(e.chemin);
    return v;
}

// ---- cpio ----

void faire_cpio(const fs::path& src, const fs::path& sortie, const std::string& forme) {
    auto liste = executer({"env", "-C", src.string(), "find", "."});
    ASSERT_EQ(liste.code, 0);
    auto r = executer({"env", "-C", src.string(), "cpio", "--quiet", "-o", "-H", forme, "-F", sortie.string()},
                      liste.sortie);
    ASSERT_EQ(r.code, 0) << r.erreurs;
}

TEST(Cpio, QuatreFormesListeesCommeCpioEtExtraites) {
    DossierTemporaire d;
    creer_arbre(d / "src");
    for (std::string forme : {"newc", "crc", "odc", "bin"}) {
        SCOPED_TRACE(forme);
        fs::path archive = d / (forme + ".cpio");
        faire_cpio(d / "src", archive, forme);
        auto l = ouvrir_archive(archive);
        ASSERT_TRUE(l) << l.error().texte();
        // cpio's own listing, without "." and the leading "./".
        std::vector<std::string> attendus;
        for (auto& n : lignes(executer({"cpio", "--quiet", "-it", "-F", archive.string()}).sortie))
            if (n != ".") attendus.push_back(n.starts_with("./") ? n.substr(2) : n);
        EXPECT_EQ(chemins(*l), attendus);
        const EntreeArchive* lien = trouver(*l, "lien");
        ASSERT_TRUE(lien);
        EXPECT_TRUE(lien->lien);
        EXPECT_EQ(trouver(*l, "sous/b.bin")->taille, 300001u);
        EXPECT_TRUE(trouver(*l, "sous")->dossier);
        EXPECT_TRUE(trouver(*l, "a.txt")->date.has_value());
        verifier_extraction(*l, d / "src", d / ("sortie-" + forme));
        // A link's target is stored as data but is not delivered; the next headers are found.
        auto m = tout_extraire(*l);
        ASSERT_TRUE(m->fin) << m->fin.error().texte();
        EXPECT_EQ(m->recepteur.octets[lien->index], "");
        EXPECT_EQ(m->recepteur.issues.size(), l->entrees.size());
        // A cancelled task stops before the first entry.
        ControleTache annulee;
        annulee.annule = true;
        RecepteurTest r;
        auto fin = extraire_entrees(*l, std::nullopt, r, annulee);
        ASSERT_FALSE(fin);
        EXPECT_EQ(fin.error().code(), "annule");
        EXPECT_TRUE(r.issues.empty());
    }
}

// Hard links: the new forms store the data once, with the last name; every name gets it,
// also when it is selected alone.
TEST(Cpio, LiensDursRecoiventTousLesDonnees) {
    DossierTemporaire d;
    ecrire_fichier(d / "src/a", "contenu partagé");
    fs::create_hard_link(d / "src/a", d / "src/b");
    fs::create_directories(d / "src/sous");
    fs::create_hard_link(d / "src/a", d / "src/sous/c");
    ecrire_fichier(d / "src/seul", "seul");
    for (std::string forme : {"newc", "crc", "odc", "bin"}) {
        SCOPED_TRACE(forme);
        fs::path archive = d / (forme + ".cpio");
        faire_cpio(d / "src", archive, forme);
        auto l = ouvrir_archive(archive);
        ASSERT_TRUE(l) << l.error().texte();
        for (const char* nom : {"a", "b", "sous/c"}) {
            const EntreeArchive* e = trouver(*l, nom);
            ASSERT_TRUE(e) << nom;
            EXPECT_EQ(e->taille, 16u) << nom;
            auto m = tout_extraire(*l, std::set<std::uint64_t>{e->index});
            ASSERT_TRUE(m->fin) << m->fin.error().texte();
            EXPECT_EQ(m->recepteur.octets[e->index], "contenu partagé") << nom;
            EXPECT_EQ(m->recepteur.issues.size(), 1u) << nom;
        }
        verifier_extraction(*l, d / "src", d / ("sortie-" + forme));
    }
}

std::string entete_newc(std::string_view nom, std::uint64_t taille_nom, std::uint64_t taille, std::uint32_t mode = 0100644,
                        std::uint32_t liens = 1, std::uint32_t inode = 1) {
    std::string h = fmt::format("070701{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}{:08X}", inode, mode,
                                0, 0, liens, 0, taille, 0, 0, 0, 0, taille_nom, 0);
    h += nom;
    h.append(taille_nom - nom.size(), '\0');
    h.append((4 - h.size() % 4) % 4, '\0');
    return h;
}

std::string donnees_newc(std::string_view d) {
    std::string s(d);
    s.append((4 - s.size() % 4) % 4, '\0');
    return s;
}

// Hard links whose data rides on the first name (not the last): every name gets the data,
// selected together or alone.
TEST(Cpio, LiensDursAvecDonneesSurLePremierNom) {
    DossierTemporaire d;
    const std::string octets = entete_newc("a", 2, 8, 0100644, 3, 7) + donnees_newc("partagé") +
                               entete_newc("b", 2, 0, 0100644, 3, 7) + entete_newc("seul", 5, 4) + donnees_newc("seul") +
                               entete_newc("c", 2, 0, 0100644, 3, 7) + entete_newc("TRAILER!!!", 11, 0);
    ecrire_fichier(d / "premier.cpio", octets);
    auto l = ouvrir_archive(d / "premier.cpio");
    ASSERT_TRUE(l) << l.error().texte();
    ASSERT_EQ(l->entrees.size(), 4u);
    for (std::uint64_t i : {0u, 1u, 3u}) EXPECT_EQ(l->entrees[i].taille, 8u) << i;
    auto m = tout_extraire(*l);
    ASSERT_TRUE(m->fin) << m->fin.error().texte();
    for (std::uint64_t i : {0u, 1u, 3u}) EXPECT_EQ(m->recepteur.octets[i], "partagé") << i;
    EXPECT_EQ(m->recepteur.octets[2], "seul");
    auto seul = tout_extraire(*l, std::set<std::uint64_t>{3});
    ASSERT_TRUE(seul->fin) << seul->fin.error().texte();
    EXPECT_EQ(seul->recepteur.octets[3], "partagé");
    EXPECT_EQ(seul->recepteur.issues.size(), 1u);
}

TEST(Cpio, EntetesAbimes) {
    DossierTemporaire d;
    const std::string fin = entete_newc("TRAILER!!!", 11, 0);
    struct Cas {
        std::string nom, octets, attendu;
    };
    std::string lettre = entete_newc("a", 2, 3) + donnees_newc("abc") + fin;
    lettre[6 + 8 * 6] = 'G';  // the data size field
    std::string court = entete_newc("a", 2, 100) + "abc";
    const std::string nom_4096(4095, 'n');
    std::vector<Cas> cas = {
        {"lettre", lettre, "corrompue : cpio"},
        {"nom-4097", entete_newc(std::string(4096, 'n'), 4097, 0) + fin, "corrompue : nom cpio"},
        {"nom-vide", entete_newc("", 0, 0) + fin, "corrompue : nom cpio"},
        {"coupee", court, "tronquee"},
        {"nom-4096", entete_newc(nom_4096, 4096, 2) + donnees_newc("ok") + fin, ""},
        {"point", entete_newc(".", 2, 0, 040755) + entete_newc("././b", 6, 1) + donnees_newc("b") + fin, ""},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        ecrire_fichier(d / (c.nom + ".cpio"), c.octets);
        auto l = ouvrir_archive(d / (c.nom + ".cpio"));
        if (c.attendu.empty()) {
            ASSERT_TRUE(l) << l.error().texte();
            ASSERT_EQ(l->entrees.size(), 1u);
            auto m = tout_extraire(*l);
            EXPECT_TRUE(m->fin);
            EXPECT_EQ(m->recepteur.octets[0], c.nom == "point" ? "b" : "ok");
            if (c.nom == "point") {
                EXPECT_EQ(l->entrees[0].chemin, "b");
            }
        } else {
            ASSERT_FALSE(l);
            EXPECT_EQ(l.error().texte(), c.attendu);
        }
    }
    EXPECT_EQ(lire_champ_hexa_cpio("+1F"), 31u);
    EXPECT_EQ(lire_champ_octal_cpio("  17 "), 15u);
    EXPECT_FALSE(lire_champ_hexa_cpio("+"));
    EXPECT_FALSE(lire_champ_hexa_cpio(""));
    EXPECT_FALSE(lire_champ_octal_cpio("18"));
    EXPECT_FALSE(lire_champ_hexa_cpio("1FFFFFFFFFFFFFFFF"));
}

// ---- ar ----

TEST(Ar, GnuEtBsdListesCommeArEtBsdtar) {
    DossierTemporaire d;
    fs::create_directories(d / "src");
    const std::string long_nom = "un_nom_de_membre_vraiment_long.txt";
    ecrire_fichier(d / "src/a.txt", "bonjour");
    ecrire_fichier(d / "src" / long_nom, std::string(1001, 'L'));
    ecrire_fichier(d / "src/impair", "123");
    ecrire_fichier(d / "src/f.c", "int fonction_zizuze(void) { return 7; }\n");
    lancer(d / "src", {"cc", "-c", "f.c", "-o", "f.o"});

    // GNU: a "/" symbol table and a "//" long-name table, which are not entries.
    lancer(d / "src", {"ar", "rcs", (d / "gnu.a").string(), "f.o", long_nom, "impair", "a.txt"});
    auto g = ouvrir_archive(d / "gnu.a");
    ASSERT_TRUE(g) << g.error().texte();
    EXPECT_EQ(g->format, FormatArchive::Ar);
    EXPECT_EQ(chemins(*g), lignes(executer({"ar", "t", (d / "gnu.a").string()}).sortie));
    EXPECT_EQ(g->entrees[0].index, 0u);
    EXPECT_TRUE(g->entrees[0].date.has_value());
    verifier_extraction(*g, d / "src", d / "sortie-gnu");
    auto m = tout_extraire(*g, std::set<std::uint64_t>{2});
    EXPECT_EQ(m->recepteur.octets[2], "123");

    lancer(d / "src", {"bsdtar", "--format=arbsd", "-cf", (d / "bsd.a").string(), "a.txt", long_nom, "impair"});
    auto b = ouvrir_archive(d / "bsd.a");
    ASSERT_TRUE(b) << b.error().texte();
    EXPECT_EQ(chemins(*b), noms_bsdtar(d / "bsd.a"));
    EXPECT_EQ(trouver(*b, long_nom)->taille, 1001u);
    verifier_extraction(*b, d / "src", d / "sortie-bsd");

    // Cut inside a member's data.
    std::string coupe = lire_fichier(d / "bsd.a");
    ecrire_fichier(d / "coupe.a", coupe.substr(0, coupe.size() - 10));
    auto c = ouvrir_archive(d / "coupe.a");
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().code(), "tronquee");
}

TEST(Ar, NomsDeMembres) {
    EXPECT_EQ(nom_membre_ar("/"), std::nullopt);
    EXPECT_EQ(nom_membre_ar("//"), std::nullopt);
    EXPECT_EQ(nom_membre_ar("/SYM64/"), std::nullopt);
    EXPECT_EQ(nom_membre_ar("__.SYMDEF SORTED"), std::nullopt);
    EXPECT_EQ(nom_membre_ar("__.SYMDEF"), std::nullopt);
    EXPECT_EQ(nom_membre_ar("__.SYMDE"), "__.SYMDE");
    EXPECT_EQ(nom_membre_ar("f.o/"), "f.o");
    EXPECT_EQ(nom_membre_ar("x\xff/"), "x\xff");
}

// ---- cab ----

TEST(Cab, StockeEtMszipListesCommeGcabEtExtraits) {
    DossierTemporaire d;
    creer_arbre(d / "src", false);
    for (bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "mszip" : "stocké");
        fs::path cab = d / (zip ? "z.cab" : "s.cab");
        std::vector<std::string> cmd = {"gcab", "-c"};
        if (zip) cmd.push_back("-z");
        cmd.insert(cmd.end(), {cab.string(), "a.txt", "sous/b.bin", "sous/profond/été.txt", "vide"});
        lancer(d / "src", cmd);
        auto l = ouvrir_archive(cab);
        ASSERT_TRUE(l) << l.error().texte();
        EXPECT_EQ(l->format, FormatArchive::Cab);
        std::vector<std::string> attendus;
        for (auto n : lignes(executer({"gcab", "-t", cab.string()}).sortie)) {
            std::replace(n.begin(), n.end(), '\\', '/');
            attendus.push_back(n);
        }
        EXPECT_EQ(chemins(*l), attendus);
        EXPECT_EQ(vue_de(*l), vue_7zz(cab));
        EXPECT_TRUE(l->entrees[0].date.has_value());
        verifier_extraction(*l, d / "src", d / (zip ? "sortie-z" : "sortie-s"));
    }
    // Damaged compressed data: that entry fails, the walk goes on.
    std::string octets = lire_fichier(d / "z.cab");
    auto l = ouvrir_archive(d / "z.cab");
    ASSERT_TRUE(l);
    std::size_t milieu = octets.size() / 2;
    for (std::size_t i = milieu; i < milieu + 64; ++i) octets[i] = static_cast<char>(octets[i] ^ 0x5A);
    ecrire_fichier(d / "z.cab", octets);
    auto m = tout_extraire(*l);
    EXPECT_TRUE(m->fin) << m->fin.error().texte();
    bool abimee = false;
    for (const auto& [i, issue] : m->recepteur.issues) abimee = abimee || issue.starts_with("corrompue");
    EXPECT_TRUE(abimee);
    EXPECT_EQ(m->recepteur.issues.size(), l->entrees.size());
}

// ---- LHA ----

// Level 0 header, data stored as is.
std::string lha_niveau0(std::string_view nom, std::string_view donnees, std::string_view methode = "-lh0-") {
    std::string h = std::string(methode) + le(donnees.size(), 4) + le(donnees.size(), 4) + le(0x5A8E3C21, 4) + '\x20' +
                    '\0' + static_cast<char>(nom.size()) + std::string(nom) + le(crc16(donnees), 2);
    unsigned somme = 0;
    for (unsigned char o : h) somme += o;
    return std::string(1, static_cast<char>(h.size())) + static_cast<char>(somme & 0xFF) + h + std::string(donnees);
}

TEST(Lha, ArchivesEcritesIciListeesEtExtraites) {
    DossierTemporaire d;
    const std::string gros(70000, 'g');
    std::string archive = lha_niveau0("a.txt", "bonjour") + lha_niveau2("dossier/", "", "", "-lhd-") +
                          lha_niveau2("dossier/", "gros.bin", gros) + lha_niveau2("", "vide", "") + std::string(1, '\0');
    ecrire_fichier(d / "t.lzh", archive);
    // The platform's lha tool reads it the same way.
    auto reference = executer({"lha", "t", (d / "t.lzh").string()});
    ASSERT_EQ(reference.code, 0) << reference.sortie;
    auto l = ouvrir_archive(d / "t.lzh");
    ASSERT_TRUE(l) << l.error().texte();
    EXPECT_EQ(l->format, FormatArchive::Lzh);
    EXPECT_EQ(chemins(*l), (std::vector<std::string>{"a.txt", "dossier", "dossier/gros.bin", "vide"}));
    EXPECT_TRUE(l->entrees[1].dossier);
    EXPECT_EQ(l->entrees[2].taille, 70000u);
    EXPECT_EQ(l->entrees[2].taille_compressee, 70000u);
    auto m = tout_extraire(*l);
    ASSERT_TRUE(m->fin) << m->fin.error().texte();
    EXPECT_EQ(m->recepteur.octets[0], "bonjour");
    EXPECT_EQ(m->recepteur.octets[2], gros);
    EXPECT_EQ(m->recepteur.octets[3], "");
    EXPECT_EQ(m->recepteur.issues[1], "ok");

    // Altered data: "somme de contrôle" for that entry; an unknown method is refused; the
    // following entries still extract.
    std::string abimee = lha_niveau0("a.txt", "bonjour");
    abimee[abimee.size() - 2] = 'X';
    ecrire_fichier(d / "abimee.lzh", abimee + lha_niveau0("b.txt", "zz", "-lh9-") + lha_niveau0("c.txt", "suite") +
                                         std::string(1, '\0'));
    auto a = ouvrir_archive(d / "abimee.lzh");
    ASSERT_TRUE(a) << a.error().texte();
    auto ma = tout_extraire(*a);
    EXPECT_TRUE(ma->fin);
    EXPECT_EQ(ma->recepteur.issues[0], "corrompue : somme de contrôle");
    EXPECT_EQ(ma->recepteur.issues[1], "non-pris-en-charge : méthode LZH");
    EXPECT_EQ(ma->recepteur.octets[2], "suite");

    // A header cut short is the reader's error.
    ecrire_fichier(d / "coupee.lzh", archive.substr(0, 40));
    auto c = ouvrir_archive(d / "coupee.lzh");
    ASSERT_FALSE(c);
    EXPECT_TRUE(c.error().texte().starts_with("corrompue : LHA decode error: ")) << c.error().texte();
}

// Names of Japanese writers: Shift-JIS bytes (a trail byte 0x5C is not a separator), and the
// UTF-16 name and folder extensions, which win over the plain ones. Bytes that are not
// Shift-JIS either, and the names of Unix writers, keep their bytes.
TEST(Lha, NomsShiftJisEtUtf16) {
    DossierTemporaire d;
    auto utf16 = [](std::u16string_view s) {
        std::string o;
        for (char16_t c : s) o += le(c, 2);
        return o;
    };
    std::string archive = lha_niveau0("\x95\x5c\\\x83\x5c.txt", "un") +  // 表\ソ.txt
                          lha_niveau2("", "", "deux", "-lh0-", {"\x01" "x.txt", "\x44" + utf16(u"été €.txt")}) +
                          lha_niveau2("", "", "trois", "-lh0-",
                                      {"\x01" "y.txt", "\x45" + utf16(u"dossié\xffff"), "\x44" + utf16(u"ñ.txt")}) +
                          lha_niveau0("x\x81\x20.txt", "quatre") + lha_niveau2("", "\x95\x40.txt", "cinq") +
                          std::string(1, '\0');
    ecrire_fichier(d / "j.lzh", archive);
    auto l = ouvrir_archive(d / "j.lzh");
    ASSERT_TRUE(l) << l.error().texte();
    EXPECT_EQ(chemins(*l), (std::vector<std::string>{"表/ソ.txt", "été €.txt", "dossié/ñ.txt", "x\x81\x20.txt", "\x95\x40.txt"}));
    auto m = tout_extraire(*l);
    ASSERT_TRUE(m->fin) << m->fin.error().texte();
    EXPECT_EQ(m->recepteur.octets[0], "un");
    EXPECT_EQ(m->recepteur.octets[2], "trois");
}

// ---- cab sets ----

// One cabinet of a set, data stored, no checksums: its files (name, size, offset in the
// folder, folder index or continuation mark) and its data block of the folder. A block cut
// between two cabinets says 0 bytes in the first part and the joined size in the second.
std::string cabinet_de_jeu(std::uint16_t rang, const std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t, std::uint16_t>>& fichiers,
                           std::string_view bloc, std::uint32_t taille_bloc, std::string_view precedent, std::string_view suivant) {
    std::uint16_t drapeaux = (precedent.empty() ? 0 : 1) | (suivant.empty() ? 0 : 2);
    std::string noms;
    if (!precedent.empty()) noms += std::string(precedent) + '\0' + "disque" + '\0';
    if (!suivant.empty()) noms += std::string(suivant) + '\0' + "disque" + '\0';
    std::string entrees;
    for (const auto& [nom, taille, decalage, dossier] : fichiers)
        entrees += le(taille, 4) + le(decalage, 4) + le(dossier, 2) + le(0x5A21, 2) + le(0x6000, 2) + le(0x20, 2) + nom + '\0';
    const std::size_t entete = 36 + noms.size();
    const std::size_t donnees = entete + 8 + entrees.size();
    const std::size_t total = donnees + 8 + bloc.size();
    std::string c = "MSCF" + le(0, 4) + le(total, 4) + le(0, 4) + le(entete + 8, 4) + le(0, 4) + '\x03' + '\x01' +
                    le(1, 2) + le(fichiers.size(), 2) + le(drapeaux, 2) + le(0x1234, 2) + le(rang, 2) + noms;
    c += le(donnees, 4) + le(1, 2) + le(0, 2);  // one folder, one data block, stored
    c += entrees;
    c += le(0, 4) + le(bloc.size(), 2) + le(taille_bloc, 2) + std::string(bloc);
    return c;
}

// A set of two cabinets with a file spanning both: listed and extracted whole from the first,
// the second found whatever the case of its name; without it, the missing volume is named.
TEST(Cab, JeuDeCabinetsLuEnEntier) {
    DossierTemporaire d;
    const std::string b(20, 'b');
    ecrire_fichier(d / "jeu1.cab", cabinet_de_jeu(0, {{"a.txt", 5, 0, 0}, {"b.bin", 20, 5, 0xFFFE}}, "hello" + b.substr(0, 10), 0, "", "JEU2.CAB"));
    ecrire_fichier(d / "jeu2.cab", cabinet_de_jeu(1, {{"b.bin", 20, 5, 0xFFFD}, {"c.txt", 3, 25, 0}}, b.substr(10) + "ccc", 28, "jeu1.cab", ""));
    auto l = ouvrir_archive(d / "jeu1.cab");
    ASSERT_TRUE(l) << l.error().texte();
    EXPECT_EQ(chemins(*l), (std::vector<std::string>{"a.txt", "b.bin", "c.txt"}));
    auto m = tout_extraire(*l);
    ASSERT_TRUE(m->fin) << m->fin.error().texte();
    for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(m->recepteur.issues[i], "ok") << i;
    EXPECT_EQ(m->recepteur.octets[0], "hello");
    EXPECT_EQ(m->recepteur.octets[1], b);
    EXPECT_EQ(m->recepteur.octets[2], "ccc");

    fs::remove(d / "jeu2.cab");
    auto sans = ouvrir_archive(d / "jeu1.cab");
    ASSERT_FALSE(sans);
    EXPECT_TRUE(sans.error().est<VolumeManquant>()) << sans.error().texte();
}

} // namespace
