// RAR 4 and RAR 5 archives and volume sets written here from the format's public structure
// (stored data: no tool of the platform writes RAR), listed like bsdtar lists them and
// extracted byte for byte; missing volumes, encryption, flags and links.
#include "aide.hpp"
#include "octets.hpp"

#include "archives_coeur/formats/rar_entetes.hpp"

#include <zlib.h>

using namespace zizuze::archives;
using namespace zizuze::archives::test;

namespace {

std::uint32_t crc32_de(std::string_view s) {
    return static_cast<std::uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(s.data()),
                                              static_cast<uInt>(s.size())));
}

std::string petit_boutiste(std::uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

std::string vint(std::uint64_t v) {
    std::string s;
    do {
        std::uint8_t o = v & 0x7F;
        v >>= 7;
        if (v) o |= 0x80;
        s.push_back(static_cast<char>(o));
    } while (v);
    return s;
}

struct Element {
    Element(std::string n, std::string c, bool d = false, bool ch = false, bool li = false, std::string brut = {})
        : nom(std::move(n)), contenu(std::move(c)), dossier(d), chiffre(ch), lien(li), nom_rar4(std::move(brut)) {}
    std::string nom;
    std::string contenu;
    bool dossier = false;
    bool chiffre = false;     // the header says encrypted (the data is stored as is)
    bool lien = false;        // RAR 5: a Unix symbolic link record; RAR 4: a Unix link mode
    std::string nom_rar4;     // RAR 4: raw name bytes with the Unicode flag, when not empty
    std::uint64_t version = 0; // RAR 5: a file version record when not 0
};

struct Options {
    std::size_t par_volume = SIZE_MAX;  // data bytes per volume
    bool solide = false, recuperation = false, noms_chiffres = false;
    bool nouvelle_numerotation = true;  // RAR 4 only
    std::string service;                // RAR 4: a service header of this name ("CMT", "RR") after the files
};

// One part of a file in one volume.
struct Morceau {
    const Element* e;
    std::size_t debut, longueur;
    bool avant, apres;
};

// Splits the elements' data into volumes.
std::vector<std::vector<Morceau>> decouper(const std::vector<Element>& elements, std::size_t par_volume) {
    std::vector<std::vector<Morceau>> volumes(1);
    std::size_t place = par_volume;
    for (const auto& e : elements) {
        std::size_t pos = 0;
        do {
            if (place == 0) {
                volumes.emplace_back();
                place = par_volume;
            }
            std::size_t n = std::min(place, e.contenu.size() - pos);
            bool apres = pos + n < e.contenu.size();
            volumes.back().push_back({&e, pos, n, pos > 0, apres});
            pos += n;
            place -= n;
            if (apres) place = 0;
        } while (pos < e.contenu.size());
    }
    return volumes;
}

std::vector<std::string> ecrire_rar4(const std::vector<Element>& elements, const Options& o) {
    auto decoupe = decouper(elements, o.par_volume);
    std::vector<std::string> sortie;
    for (std::size_t v = 0; v < decoupe.size(); ++v) {
        std::string s = "Rar!\x1a\x07";
        s.push_back('\0');
        std::uint16_t principal = 0;
        if (decoupe.size() > 1) principal |= 0x0001 | (o.nouvelle_numerotation ? 0x0010 : 0) | (v == 0 && o.nouvelle_numerotation ? 0x0100 : 0);
        if (o.solide) principal |= 0x0008;
        if (o.recuperation) principal |= 0x0040;
        if (o.noms_chiffres) principal |= 0x0080;
        s += bloc4(0x73, principal, std::string(6, '\0'));
        if (o.noms_chiffres) {
            s += std::string(64, '\x55');  // what follows is encrypted
            sortie.push_back(s);
            continue;
        }
        for (const Morceau& m : decoupe[v]) {
            const Element& e = *m.e;
            std::string donnees = e.contenu.substr(m.debut, m.longueur);
            std::uint16_t f = 0x8000;
            if (m.avant) f |= 0x0001;
            if (m.apres) f |= 0x0002;
            if (e.chiffre) f |= 0x0004;
            if (e.dossier) f |= 0x00E0;
            std::string nom = e.nom_rar4.empty() ? e.nom : e.nom_rar4;
            if (!e.nom_rar4.empty()) f |= 0x0200;
            // Split parts carry the CRC of their own data; the last part the whole file's.
            std::uint32_t crc = m.apres ? crc32_de(donnees) : crc32_de(e.contenu);
            std::uint32_t mode = e.dossier ? 040755 : e.lien ? 0120777 : 0100644;
            std::string corps = petit_boutiste(donnees.size(), 4) + petit_boutiste(e.contenu.size(), 4) + '\x03' + petit_boutiste(crc, 4) +
                                petit_boutiste(0x5A8E3C21, 4) + '\x14' + (e.dossier ? '\x30' : '\x30') + petit_boutiste(nom.size(), 2) +
                                petit_boutiste(mode, 4) + nom;
            s += bloc4(0x74, f, corps, donnees);
        }
        if (!o.service.empty()) {
            const std::string donnees = "service data";
            std::string corps = le(donnees.size(), 4) + le(donnees.size(), 4) + '\x03' + le(crc32_de(donnees), 4) +
                                le(0x5A8E3C21, 4) + '\x1d' + '\x30' + le(o.service.size(), 2) + le(0, 4) + o.service;
            s += bloc4(0x7A, 0x8000, corps, donnees);
        }
        s += bloc4(0x7B, v + 1 < decoupe.size() ? 0x0001 : 0, "");
        sortie.push_back(s);
    }
    return sortie;
}

std::string bloc5(std::uint64_t type, std::uint64_t drapeaux, std::string corps, std::string extra = {},
                  std::string donnees = {}) {
    std::string h = vint(type) + vint(drapeaux | (extra.empty() ? 0 : 0x0001) | (donnees.empty() && !(drapeaux & 0x0002) ? 0 : 0x0002));
    if (!extra.empty()) h += vint(extra.size());
    if (!donnees.empty() || (drapeaux & 0x0002)) h += vint(donnees.size());
    h += corps + extra;
    std::string avec_taille = vint(h.size()) + h;
    return petit_boutiste(crc32_de(avec_taille), 4) + avec_taille + donnees;
}

std::vector<std::string> ecrire_rar5(const std::vector<Element>& elements, const Options& o) {
    auto decoupe = decouper(elements, o.par_volume);
    std::vector<std::string> sortie;
    for (std::size_t v = 0; v < decoupe.size(); ++v) {
        std::string s = "Rar!\x1a\x07\x01";
        s.push_back('\0');
        if (o.noms_chiffres) {
            s += bloc5(4, 0, vint(0) + vint(0) + vint(15) + std::string(16, 's') + std::string(16, 'v'));
            s += std::string(64, '\x55');
            sortie.push_back(s);
            continue;
        }
        std::uint64_t af = 0;
        if (decoupe.size() > 1) af |= 0x0001 | (v > 0 ? 0x0002 : 0);
        if (o.solide) af |= 0x0004;
        if (o.recuperation) af |= 0x0008;
        s += bloc5(1, 0, vint(af) + (v > 0 ? vint(v) : ""));
        for (const Morceau& m : decoupe[v]) {
            const Element& e = *m.e;
            // A link's target is in its redirection record; it has no data.
            std::string donnees = e.lien ? "" : e.contenu.substr(m.debut, m.longueur);
            std::uint64_t hf = 0x0002;
            if (m.avant) hf |= 0x0008;
            if (m.apres) hf |= 0x0010;
            std::uint32_t crc = m.apres || e.lien ? crc32_de(donnees) : crc32_de(e.contenu);
            std::uint64_t ff = 0x0002 | (e.dossier ? 0x0001 : 0x0004);
            std::uint64_t mode = e.dossier ? 040755 : e.lien ? 0120777 : 0100644;
            std::string corps = vint(ff) + vint(e.lien ? 0 : e.contenu.size()) + vint(mode) + petit_boutiste(1700000000, 4) +
                                (e.dossier ? "" : petit_boutiste(crc, 4)) + vint(0) + vint(1) +
                                vint(e.nom.size()) + e.nom;
            std::string extra;
            auto enregistrement = [&](std::string r) { extra += vint(r.size()) + r; };
            if (e.chiffre)
                enregistrement(vint(0x01) + vint(0) + vint(0) + vint(15) + std::string(16, 's') + std::string(16, 'v'));
            if (e.lien) enregistrement(vint(0x05) + vint(1) + vint(0) + vint(e.contenu.size()) + e.contenu);
            if (e.version) enregistrement(vint(0x04) + vint(0) + vint(e.version));
            s += bloc5(2, hf, corps, extra, donnees);
        }
        s += bloc5(5, 0, vint(v + 1 < decoupe.size() ? 0x0001 : 0));
        sortie.push_back(s);
    }
    return sortie;
}

void ecrire_volumes(const fs::path& dossier, const std::vector<std::string>& noms, const std::vector<std::string>& volumes) {
    ASSERT_EQ(noms.size(), volumes.size());
    for (std::size_t i = 0; i < noms.size(); ++i) ecrire_fichier(dossier / noms[i], volumes[i]);
}

std::vector<Element> elements_simples() {
    return {
        {"dossier", "", true},
        {"dossier/a.txt", "bonjour"},
        {"dossier/gros.bin", std::string(200000, 'g') + "fin"},
        {"vide.txt", ""},
        {"b.txt", "au revoir"},
    };
}

void verifier_contenus(const ListeArchive& l, const std::vector<Element>& elements) {
    auto m = tout_extraire(l);
    ASSERT_TRUE(m->fin) << m->fin.error().texte();
    for (const auto& e : elements) {
        const EntreeArchive* x = trouver(l, e.nom);
        ASSERT_TRUE(x) << e.nom;
        EXPECT_EQ(m->recepteur.issues[x->index], "ok") << e.nom;
        if (!e.dossier) {
            EXPECT_TRUE(m->recepteur.octets[x->index] == e.contenu) << e.nom;
        }
    }
}

TEST(Rar, ArchivesSimplesListeesCommeBsdtarEtExtraites) {
    DossierTemporaire d;
    auto elements = elements_simples();
    ecrire_fichier(d / "r4.rar", ecrire_rar4(elements, {})[0]);
    ecrire_fichier(d / "r5.rar", ecrire_rar5(elements, {})[0]);
    for (std::string nom : {"r4.rar", "r5.rar"}) {
        SCOPED_TRACE(nom);
        auto l = ouvrir_archive(d / nom);
        ASSERT_TRUE(l) << l.error().texte();
        EXPECT_EQ(l->format, FormatArchive::Rar);
        std::vector<std::string> noms;
        for (const auto& e : l->entrees) noms.push_back(e.chemin);
        EXPECT_EQ(noms, noms_bsdtar(d / nom));
        EXPECT_EQ(l->volumes, std::vector<fs::path>{d / nom});
        EXPECT_EQ(l->taille, fs::file_size(d / nom));
        EXPECT_TRUE(l->entrees[0].dossier);
        EXPECT_EQ(l->entrees[2].taille, 200003u);
        EXPECT_EQ(l->entrees[2].taille_compressee, 200003u);
        EXPECT_TRUE(l->entrees[1].date.has_value());
        EXPECT_FALSE(l->solide || l->recuperation || l->noms_chiffres);
        verifier_contenus(*l, elements);
        // A selection of the last entry alone.
        auto m = tout_extraire(*l, std::set<std::uint64_t>{4});
        EXPECT_TRUE(m->fin);
        EXPECT_EQ(m->recepteur.octets.size(), 1u);
        EXPECT_EQ(m->recepteur.octets[4], "au revoir");
        // On disk, byte for byte.
        fs::path src = d / ("src-" + nom);
        for (const auto& e : elements) {
            if (e.dossier) fs::create_directories(src / e.nom);
            else ecrire_fichier(src / e.nom, e.contenu);
        }
        verifier_extraction(*l, src, d / ("sortie-" + nom));
    }
}

TEST(Rar, NomsUnicodeDeRar4) {
    DossierTemporaire d;
    // "é€.txt": the plain name, a zero, then the high byte 0 and the opcodes 0, 2, 0, 0 / 0, 0.
    std::string brut = std::string("e?.txt") + '\0' + '\0' + '\x20' + "\xE9" + "\xAC\x20" + ".t" + '\0' + "xt";
    std::vector<Element> elements = {{"é€.txt", "euro", false, false, false, brut}};
    ecrire_fichier(d / "u.rar", ecrire_rar4(elements, {})[0]);
    auto l = ouvrir_archive(d / "u.rar");
    ASSERT_TRUE(l) << l.error().texte();
    ASSERT_EQ(l->entrees.size(), 1u);
    EXPECT_EQ(l->entrees[0].chemin, "é€.txt");
    EXPECT_EQ(noms_bsdtar(d / "u.rar"), std::vector<std::string>{"é€.txt"});
    verifier_contenus(*l, elements);
}

TEST(Rar, VolumesTrouvesParLeurNomEtVolumeManquant) {
    DossierTemporaire d;
    auto elements = elements_simples();
    Options o;
    o.par_volume = 80000;  // gros.bin spans three volumes
    auto v5 = ecrire_rar5(elements, o);
    ASSERT_EQ(v5.size(), 3u);
    ecrire_volumes(d.chemin(), {"film.part01.rar", "film.part02.rar", "film.part03.rar"}, v5);
    o.nouvelle_numerotation = false;
    auto v4 = ecrire_rar4(elements, o);
    ecrire_volumes(d.chemin(), {"vieux.rar", "vieux.r00", "vieux.r01"}, v4);

    struct Cas {
        std::string ouvert, premier;
        std::vector<std::string> volumes;
    };
    for (const Cas& c : {Cas{"film.part02.rar", "film.part01.rar", {"film.part01.rar", "film.part02.rar", "film.part03.rar"}},
                         Cas{"vieux.r01", "vieux.rar", {"vieux.rar", "vieux.r00", "vieux.r01"}}}) {
        SCOPED_TRACE(c.ouvert);
        auto l = ouvrir_archive(d / c.ouvert);
        ASSERT_TRUE(l) << l.error().texte();
        EXPECT_EQ(l->chemin, d / c.premier);
        std::vector<fs::path> attendus;
        std::uint64_t taille = 0;
        for (const auto& v : c.volumes) {
            attendus.push_back(d / v);
            taille += fs::file_size(d / v);
        }
        EXPECT_EQ(l->volumes, attendus);
        EXPECT_EQ(l->taille, taille);
        // The file spanning volumes is one entry.
        EXPECT_EQ(l->entrees.size(), elements.size());
        EXPECT_EQ(trouver(*l, "dossier/gros.bin")->taille_compressee, 200003u);
        verifier_contenus(*l, elements);
    }

    // A volume gone after listing: the entry that needs it says which.
    {
        auto l = ouvrir_archive(d / "film.part01.rar");
        ASSERT_TRUE(l);
        fs::rename(d / "film.part03.rar", d / "ailleurs");
        auto m = tout_extraire(*l);
        ASSERT_FALSE(m->fin);
        EXPECT_EQ(m->fin.error().texte(), "volume-manquant : film.part03.rar");
        fs::rename(d / "ailleurs", d / "film.part03.rar");
    }
    // Missing at opening.
    for (auto [retire, ouvert] : {std::pair{"film.part02.rar", "film.part01.rar"}, std::pair{"film.part03.rar", "film.part01.rar"},
                                  std::pair{"vieux.r00", "vieux.rar"}, std::pair{"film.part01.rar", "film.part02.rar"}}) {
        SCOPED_TRACE(retire);
        fs::rename(d / retire, d / "ailleurs");
        auto l = ouvrir_archive(d / ouvert);
        ASSERT_FALSE(l);
        EXPECT_EQ(l.error().code(), "volume-manquant");
        EXPECT_EQ(l.error().detail(), retire);
        fs::rename(d / "ailleurs", d / retire);
    }
}

TEST(Rar, NomsDeVolumes) {
    EXPECT_EQ(nom_volume_rar_suivant("a.part1.rar", true), "a.part2.rar");
    EXPECT_EQ(nom_volume_rar_suivant("a.part09.rar", true), "a.part10.rar");
    EXPECT_EQ(nom_volume_rar_suivant("a.part99.rar", true), "a.part100.rar");
    EXPECT_EQ(nom_volume_rar_suivant("A.PART001.RAR", true), "A.PART002.RAR");
    EXPECT_EQ(nom_volume_rar_suivant("a.rar", false), "a.r00");
    EXPECT_EQ(nom_volume_rar_suivant("a.part1.rar", false), "a.part1.r00");
    EXPECT_EQ(nom_volume_rar_suivant("A.RAR", false), "A.R00");
    EXPECT_EQ(nom_volume_rar_suivant("a.r09", false), "a.r10");
    EXPECT_EQ(nom_volume_rar_suivant("a.r99", false), "a.s00");
    EXPECT_EQ(nom_volume_rar_suivant("a.zip", false), std::nullopt);
    EXPECT_EQ(nom_premier_volume_rar("a.part07.rar"), "a.part01.rar");
    EXPECT_EQ(nom_premier_volume_rar("a.r05"), "a.rar");
}

TEST(Rar, ChiffrementRefuseClairement) {
    DossierTemporaire d;
    Options o;
    o.noms_chiffres = true;
    ecrire_fichier(d / "n4.rar", ecrire_rar4(elements_simples(), o)[0]);
    ecrire_fichier(d / "n5.rar", ecrire_rar5(elements_simples(), o)[0]);
    for (std::string nom : {"n4.rar", "n5.rar"}) {
        SCOPED_TRACE(nom);
        auto sans = ouvrir_archive(d / nom);
        ASSERT_FALSE(sans);
        EXPECT_EQ(sans.error().texte(), "mot-de-passe-requis");
        EXPECT_EQ(ouvrir_archive(d / nom, std::string()).error().texte(), "mot-de-passe-requis");
        auto avec = ouvrir_archive(d / nom, std::string("secret"));
        ASSERT_FALSE(avec);
        EXPECT_EQ(avec.error().code(), "non-pris-en-charge");
    }

    // Encrypted data only: listed; the entry is refused, the others still extract.
    std::vector<Element> elements = {{"a.txt", "clair"}, {"secret.bin", "XXXXXXXXXXXXXXXX", false, true}, {"c.txt", "suite"}};
    ecrire_fichier(d / "e4.rar", ecrire_rar4(elements, {})[0]);
    ecrire_fichier(d / "e5.rar", ecrire_rar5(elements, {})[0]);
    for (std::string nom : {"e4.rar", "e5.rar"}) {
        SCOPED_TRACE(nom);
        auto l = ouvrir_archive(d / nom);
        ASSERT_TRUE(l) << l.error().texte();
        EXPECT_FALSE(l->noms_chiffres);
        EXPECT_TRUE(l->entrees[1].chiffree);
        EXPECT_FALSE(l->entrees[0].chiffree);
        auto m = tout_extraire(*l);
        ASSERT_FALSE(m->fin);
        EXPECT_EQ(m->fin.error().texte(), "mot-de-passe-requis");
        EXPECT_EQ(m->recepteur.octets[0], "clair");
        EXPECT_EQ(m->recepteur.issues[1], "mot-de-passe-requis");
        EXPECT_FALSE(m->recepteur.issues.contains(2));  // a stop error

        auto avec = ouvrir_archive(d / nom, std::string("secret"));
        ASSERT_TRUE(avec);
        auto m2 = tout_extraire(*avec);
        EXPECT_TRUE(m2->fin) << m2->fin.error().texte();
        EXPECT_EQ(m2->recepteur.issues[1], "non-pris-en-charge : RAR chiffré");
        EXPECT_EQ(m2->recepteur.octets[2], "suite");
    }
}

// Older versions kept beside a file are named "name;N": no collision, each its own bytes.
TEST(Rar, VersionsDeFichiers) {
    DossierTemporaire d;
    std::vector<Element> elements = {{"note.txt", "actuelle"}, {"note.txt", "ancienne"}, {"note.txt", "premiere"}};
    elements[1].version = 2;
    elements[2].version = 1;
    ecrire_fichier(d / "v.rar", ecrire_rar5(elements, {})[0]);
    auto l = ouvrir_archive(d / "v.rar");
    ASSERT_TRUE(l) << l.error().texte();
    ASSERT_EQ(l->entrees.size(), 3u);
    EXPECT_EQ(l->entrees[0].chemin, "note.txt");
    EXPECT_EQ(l->entrees[1].chemin, "note.txt;2");
    EXPECT_EQ(l->entrees[2].chemin, "note.txt;1");
    EXPECT_FALSE(l->doublons);
    auto m = tout_extraire(*l);
    ASSERT_TRUE(m->fin) << m->fin.error().texte();
    EXPECT_EQ(m->recepteur.octets[1], "ancienne");
    EXPECT_EQ(m->recepteur.octets[2], "premiere");
}

// A service header (comment, recovery record) among the files: skipped, a recovery record noted.
TEST(Rar, EntetesDeService) {
    DossierTemporaire d;
    for (std::string service : {"CMT", "RR"}) {
        SCOPED_TRACE(service);
        Options o;
        o.service = service;
        ecrire_fichier(d / "s.rar", ecrire_rar4({{"a.txt", "aaaa"}, {"b.txt", "bbbb"}}, o)[0]);
        auto l = ouvrir_archive(d / "s.rar");
        ASSERT_TRUE(l) << l.error().texte();
        EXPECT_EQ(l->recuperation, service == "RR");
        ASSERT_EQ(l->entrees.size(), 2u);
        auto m = tout_extraire(*l);
        EXPECT_TRUE(m->fin) << m->fin.error().texte();
        EXPECT_EQ(m->recepteur.octets[1], "bbbb");
    }
}

TEST(Rar, DrapeauxLiensEtDonneesAbimees) {
    DossierTemporaire d;
    Options o;
    o.solide = true;
    o.recuperation = true;
    std::vector<Element> elements = {{"a.txt", "aaaa"}, {"lien", "a.txt", false, false, true}, {"b.txt", "bbbb"}};
    ecrire_fichier(d / "f4.rar", ecrire_rar4(elements, o)[0]);
    ecrire_fichier(d / "f5.rar", ecrire_rar5(elements, o)[0]);
    for (std::string nom : {"f4.rar", "f5.rar"}) {
        SCOPED_TRACE(nom);
        auto l = ouvrir_archive(d / nom);
        ASSERT_TRUE(l) << l.error().texte();
        EXPECT_TRUE(l->solide);
        EXPECT_TRUE(l->recuperation);
        EXPECT_TRUE(l->entrees[1].lien);
        EXPECT_EQ(l->entrees[1].piege, Piege::Lien);
        auto m = tout_extraire(*l);
        EXPECT_TRUE(m->fin) << m->fin.error().texte();
        EXPECT_EQ(m->recepteur.octets[2], "bbbb");
        EXPECT_EQ(m->recepteur.octets[1], "");
    }

    // A damaged second entry: reported, and (not solid) the third still extracts.
    std::vector<Element> trois = {{"a.txt", "aaaa"}, {"b.txt", "bbbbbbbb"}, {"c.txt", "cccc"}};
    for (bool v5 : {false, true}) {
        SCOPED_TRACE(v5 ? "rar5" : "rar4");
        std::string octets = v5 ? ecrire_rar5(trois, {})[0] : ecrire_rar4(trois, {})[0];
        octets.replace(octets.find("bbbbbbbb"), 8, "bbbbXbbb");
        ecrire_fichier(d / "abime.rar", octets);
        auto l = ouvrir_archive(d / "abime.rar");
        ASSERT_TRUE(l) << l.error().texte();
        auto m = tout_extraire(*l);
        EXPECT_TRUE(m->recepteur.issues[1].starts_with("corrompue")) << m->recepteur.issues[1];
        EXPECT_EQ(m->recepteur.octets[2], "cccc");

        // In a solid archive the same damage ends the walk.
        Options solide;
        solide.solide = true;
        std::string s = v5 ? ecrire_rar5(trois, solide)[0] : ecrire_rar4(trois, solide)[0];
        s.replace(s.find("bbbbbbbb"), 8, "bbbbXbbb");
        ecrire_fichier(d / "abime-solide.rar", s);
        auto ls = ouvrir_archive(d / "abime-solide.rar");
        ASSERT_TRUE(ls) << ls.error().texte();
        auto ms = tout_extraire(*ls);
        ASSERT_FALSE(ms->fin);
        EXPECT_EQ(ms->fin.error().code(), "corrompue");
        EXPECT_EQ(ms->recepteur.octets[0], "aaaa");
        EXPECT_FALSE(ms->recepteur.issues.contains(2));
    }

    // A damaged header.
    std::string octets = ecrire_rar5(trois, {})[0];
    octets[octets.find("b.txt")] = 'B';
    ecrire_fichier(d / "entete.rar", octets);
    auto l = ouvrir_archive(d / "entete.rar");
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error().texte(), "corrompue : archive RAR abîmée");
}

} // namespace
