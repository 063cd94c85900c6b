// Helpers of the format tests: an in-memory receiver, listings of the reference tools, and
// comparison of a whole extraction with the source tree.
#pragma once

#include "archives-coeur/commun.hpp"

#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/extraction.hpp"
#include "archives_coeur/lecture.hpp"

#include <map>
#include <set>
#include <sstream>

namespace zizuze::archives::test {

// Collects what a walk hands out: each entry's bytes or its error code.
class RecepteurTest final : public RecepteurEntrees {
public:
    std::expected<bool, ErreurArchive> commencer_entree(const EntreeArchive& e) override {
        courant_ = e.index;
        octets[e.index].clear();
        return true;
    }
    Resultat ecrire_donnees(std::span<const std::uint8_t> o) override {
        octets[courant_].append(reinterpret_cast<const char*>(o.data()), o.size());
        return {};
    }
    Resultat finir_entree(const EntreeArchive& e, const Resultat& issue) override {
        if (issue) {
            issues[e.index] = "ok";
        } else {
            issues[e.index] = issue.error().texte();
            octets.erase(e.index);
        }
        return {};
    }
    std::map<std::uint64_t, std::string> octets;
    std::map<std::uint64_t, std::string> issues;

private:
    std::uint64_t courant_ = 0;
};

struct Marche {
    Resultat fin;
    RecepteurTest recepteur;
};

inline std::unique_ptr<Marche> tout_extraire(const ListeArchive& l, const Selection& s = std::nullopt) {
    auto m = std::make_unique<Marche>();
    ControleTache c;
    m->fin = extraire_entrees(l, s, m->recepteur, c);
    return m;
}

inline const EntreeArchive* trouver(const ListeArchive& l, std::string_view chemin) {
    for (const auto& e : l.entrees)
        if (e.chemin == chemin) return &e;
    return nullptr;
}

// (path, folder, size) of every entry.
using Vue = std::set<std::tuple<std::string, bool, std::uint64_t>>;

inline Vue vue_de(const ListeArchive& l) {
    Vue v;
    for (const auto& e : l.entrees) v.insert({e.chemin, e.dossier, e.taille});
    return v;
}

// What `7zz l -slt` lists, in the same form.
inline Vue vue_7zz(const fs::path& archive) {
    auto r = executer({"7zz", "l", "-slt", "-sccUTF-8", archive.string()});
    EXPECT_EQ(r.code, 0) << r.erreurs;
    Vue v;
    std::istringstream in(r.sortie);
    std::string ligne, chemin;
    bool dans = false, dossier = false;
    std::uint64_t taille = 0;
    auto finir = [&] {
        if (dans && !chemin.empty()) v.insert({chemin, dossier, dossier ? 0 : taille});
        dans = false;
        chemin.clear();
        dossier = false;
        taille = 0;
    };
    bool entrees = false;
    while (std::getline(in, ligne)) {
        if (ligne.starts_with("----------")) {
            entrees = true;
            continue;
        }
        if (!entrees) continue;
        if (ligne.starts_with("Path = ")) {
            finir();
            dans = true;
            chemin = ligne.substr(7);
        } else if (ligne.starts_with("Folder = ")) {
            dossier = ligne.substr(9) == "+";
        } else if (ligne.starts_with("Size = ") && ligne.size() > 7) {
            taille = std::stoull(ligne.substr(7));
        }
    }
    finir();
    return v;
}

// The names `bsdtar -tf` prints, in order.
inline std::vector<std::string> noms_bsdtar(const fs::path& archive) {
    auto r = executer({"env", "LC_ALL=C.UTF-8", "bsdtar", "-tf", archive.string()});
    EXPECT_EQ(r.code, 0) << r.erreurs;
    std::vector<std::string> noms;
    std::istringstream in(r.sortie);
    std::string ligne;
    while (std::getline(in, ligne))
        if (!ligne.empty()) noms.push_back(ligne);
    return noms;
}

// Extracts everything to disk and compares every file with the source tree.
inline void verifier_extraction(const ListeArchive& l, const fs::path& source, const fs::path& destination) {
    OptionsExtraction o;
    o.destination = destination;
    ControleTache c;
    auto r = extraire_selection(l, std::nullopt, o, c);
    ASSERT_TRUE(r) << r.error().texte();
    EXPECT_TRUE(r->erreurs.empty()) << r->erreurs.front().first << " : " << r->erreurs.front().second;
    std::size_t fichiers = 0;
    for (const auto& e : l.entrees) {
        if (e.dossier || e.lien) continue;
        ++fichiers;
        fs::path extrait = destination / e.chemin;
        ASSERT_TRUE(fs::exists(extrait)) << e.chemin;
        EXPECT_TRUE(lire_fichier(extrait) == lire_fichier(source / e.chemin)) << e.chemin;
    }
    EXPECT_GT(fichiers, 0u);
}

} // namespace zizuze::archives::test
