// Helpers of the zip tests: source trees, SHA-256 of files, a raw zip builder for the
// byte layouts no tool writes (legacy code page names, zstd and xz members, lies).
#pragma once

#include "support/environnement.hpp"

#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/extraction.hpp"
#include "archives_coeur/lecture.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace zizuze::archives::test {

namespace fs = std::filesystem;
using zizuze::test::DossierTemporaire;
using zizuze::test::executer;
using zizuze::test::ResultatCommande;

inline std::string sha256(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    EVP_DigestInit_ex(c, EVP_sha256(), nullptr);
    std::vector<char> t(1 << 16);
    while (f.read(t.data(), static_cast<std::streamsize>(t.size())) || f.gcount() > 0)
        EVP_DigestUpdate(c, t.data(), static_cast<std::size_t>(f.gcount()));
    unsigned char h[32];
    unsigned n = 0;
    EVP_DigestFinal_ex(c, h, &n);
    EVP_MD_CTX_free(c);
    std::string r;
    for (unsigned char b : h) r += "0123456789abcdef"[b >> 4], r += "0123456789abcdef"[b & 15];
    return r;
}

inline void ecrire(const fs::path& p, const std::string& contenu) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contenu;
}

inline std::string aleatoire(std::size_t n, unsigned graine) {
    std::mt19937 g(graine);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(g());
    return s;
}

// A small tree: text, compressible and incompressible files, a nested folder, an empty file.
inline void arbre_sources(const fs::path& racine, std::size_t aleatoires = 200000) {
    std::string texte;
    for (int i = 0; i < 5000; ++i) texte += "ligne " + std::to_string(i) + " du journal des archives\n";
    ecrire(racine / "texte.txt", texte);
    ecrire(racine / "binaire.bin", aleatoire(aleatoires, 3));
    ecrire(racine / "sous" / "profond" / "note.md", "# note\n" + texte.substr(0, 999));
    ecrire(racine / "vide.txt", "");
}

// Relative path → SHA-256 of every file under a folder.
inline std::map<std::string, std::string> empreintes(const fs::path& racine) {
    std::map<std::string, std::string> m;
    for (auto& e : fs::recursive_directory_iterator(racine))
        if (e.is_regular_file()) m[fs::relative(e.path(), racine).string()] = sha256(e.path());
    return m;
}

inline void lancer(const fs::path& dossier, std::vector<std::string> args) {
    std::vector<std::string> tout = {"env", "-C", dossier.string()};
    tout.insert(tout.end(), args.begin(), args.end());
    auto r = executer(tout);
    ASSERT_EQ(r.code, 0) << args[0] << " : " << r.sortie << r.erreurs;
}

inline ResultatCommande essayer(const fs::path& dossier, std::vector<std::string> args) {
    std::vector<std::string> tout = {"env", "-C", dossier.string()};
    tout.insert(tout.end(), args.begin(), args.end());
    return executer(tout);
}

inline void python(const std::string& code, std::vector<std::string> args = {}) {
    std::vector<std::string> tout = {"python3", "-c", code};
    tout.insert(tout.end(), args.begin(), args.end());
    auto r = executer(tout);
    ASSERT_EQ(r.code, 0) << r.erreurs;
}

// build(path, entries, comment): entries are (name bytes, data, method, flags); methods
// 0 stored, 8 deflate, 93 zstd (through the zstd tool), 95 xz.
inline const char* constructeur_zip = R"PY(
import struct, zlib, lzma, subprocess, sys
def compresser(donnees, methode):
    if methode == 0: return donnees
    if methode == 8:
        c = zlib.compressobj(6, zlib.DEFLATED, -15); return c.compress(donnees) + c.flush()
    if methode == 95: return lzma.compress(donnees, format=lzma.FORMAT_XZ)
    if methode == 93: return subprocess.run(['zstd', '-q', '-c'], input=donnees, capture_output=True, check=True).stdout
    return donnees
def build(chemin, entrees, commentaire=b''):
    corps, central = b'', b''
    for nom, donnees, methode, drapeaux in entrees:
        comp = compresser(donnees, methode)
        crc = zlib.crc32(donnees)
        local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, drapeaux, methode, 0, 0x5021, crc, len(comp), len(donnees), len(nom), 0)
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, drapeaux, methode, 0, 0x5021, crc, len(comp), len(donnees), len(nom), 0, 0, 0, 0, 0, len(corps)) + nom
        corps += local + nom + comp
    fin = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entrees), len(entrees), len(central), len(corps), len(commentaire))
    open(chemin, 'wb').write(corps + central + fin + commentaire)
)PY";

// Receives entries in memory: name → data or error code.
struct Recu {
    std::map<std::string, std::string> donnees;
    std::map<std::string, std::string> erreurs;
};

inline Recu tout_lire(const ListeArchive& liste) {
    struct R final : RecepteurEntrees {
        Recu recu;
        std::string courant;
        std::expected<bool, ErreurArchive> commencer_entree(const EntreeArchive& e) override {
            courant.clear();
            return !e.dossier;
        }
        Resultat ecrire_donnees(std::span<const std::uint8_t> o) override {
            courant.append(reinterpret_cast<const char*>(o.data()), o.size());
            return {};
        }
        Resultat finir_entree(const EntreeArchive& e, const Resultat& issue) override {
            if (issue) recu.donnees[e.chemin] = courant;
            else recu.erreurs[e.chemin] = std::string(issue.error().texte());
            return {};
        }
    } r;
    ControleTache controle;
    auto res = extraire_entrees(liste, std::nullopt, r, controle);
    EXPECT_TRUE(res) << (res ? "" : res.error().texte());
    return r.recu;
}

} // namespace zizuze::archives::test
