// Helpers of the 7z tests: a source tree, its digests, a receiver that hashes what it gets.
#pragma once

#include "../archives-coeur/commun.hpp"
#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/lecture.hpp"

#include <openssl/evp.h>

#include <fmt/format.h>

#include <fstream>
#include <map>
#include <random>

namespace zizuze::archives::test {

inline std::string hexa(const unsigned char* o, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += fmt::format("{:02x}", o[i]);
    return s;
}

class Empreinte {
public:
    Empreinte() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }
    ~Empreinte() { EVP_MD_CTX_free(ctx_); }
    void ajouter(std::span<const std::uint8_t> o) { EVP_DigestUpdate(ctx_, o.data(), o.size()); }
    std::string finir() {
        unsigned char d[32];
        unsigned int l = 0;
        EVP_DigestFinal_ex(ctx_, d, &l);
        return hexa(d, l);
    }

private:
    EVP_MD_CTX* ctx_;
};

inline std::string sha256_fichier(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    Empreinte e;
    std::vector<char> t(1 << 16);
    while (f) {
        f.read(t.data(), static_cast<std::streamsize>(t.size()));
        e.ajouter(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(t.data()), static_cast<std::size_t>(f.gcount())));
    }
    return e.finir();
}

// Relative path → SHA-256 of every regular file under `racine` (folders map to "dossier").
inline std::map<std::string, std::string> empreintes_arbre(const fs::path& racine) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::recursive_directory_iterator(racine)) {
        const std::string rel = fs::relative(e.path(), racine).generic_string();
        m[rel] = e.is_directory() ? "dossier" : sha256_fichier(e.path());
    }
    return m;
}

// Writes a small tree with compressible, random, empty and x86-like files and folders.
inline void ecrire_arbre(const fs::path& racine, std::size_t taille_aleatoire = 200000) {
    fs::create_directories(racine / "sous/vide");
    fs::create_directories(racine / "é tè");
    std::mt19937 g(42);
    std::string aleatoire(taille_aleatoire, '\0');
    for (auto& c : aleatoire) c = static_cast<char>(g());
    ecrire_fichier(racine / "aleatoire.bin", aleatoire);
    std::string texte;
    for (int i = 0; i < 20000; ++i) texte += fmt::format("ligne {} du texte, répétée\n", i % 977);
    ecrire_fichier(racine / "sous/texte.txt", texte);
    ecrire_fichier(racine / "é tè/ñom.txt", "bonjour\n");
    ecrire_fichier(racine / "vide.txt", "");
    // x86-like: calls and jumps with targets, so that BCJ and BCJ2 have work.
    std::string code;
    for (int i = 0; i < 40000; ++i) {
        code += static_cast<char>(i % 3 == 0 ? 0xE8 : i % 3 == 1 ? 0xE9 : 0x90);
        std::uint32_t cible = static_cast<std::uint32_t>(i * 37 % 5000);
        for (int k = 0; k < 4; ++k) code += static_cast<char>(cible >> (8 * k));
        code += "\x55\x89\xe5";
        if (i % 5 == 0) code += "\x0f\x85\x10\x00\x00\x00";
    }
    ecrire_fichier(racine / "sous/programme.exe", code);
}

// Hashes every entry it is given; outcomes kept by path.
class RecepteurEmpreintes final : public RecepteurEntrees {
public:
    std::expected<bool, ErreurArchive> commencer_entree(const EntreeArchive& e) override {
        courant_ = std::make_unique<Empreinte>();
        commencees.push_back(e.chemin);
        return true;
    }
    Resultat ecrire_donnees(std::span<const std::uint8_t> o) override {
        courant_->ajouter(o);
        return {};
    }
    Resultat finir_entree(const EntreeArchive& e, const Resultat& issue) override {
        if (issue) {
            empreintes[e.chemin] = e.dossier ? "dossier" : courant_->finir();
        } else {
            erreurs.emplace(e.chemin, issue.error());
        }
        return {};
    }
    std::vector<std::string> commencees;
    std::map<std::string, std::string> empreintes;
    std::map<std::string, ErreurArchive> erreurs;

private:
    std::unique_ptr<Empreinte> courant_;
};

} // namespace zizuze::archives::test
