// "mes_fichiers_dossiers_pc.json": the PC folders the site page may browse, whether it may go
// into their subfolders, and the copies of their files noted in the user's cloud. Strict
// reader (one bad record makes the whole file unreadable), byte-stable writer.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::dossiers_pc {

struct DossierPc {
    std::string id;
    std::filesystem::path chemin;
    std::string nom;
    std::optional<std::string> connu; // "documents", "telechargements", "bureau"; none when picked
    bool actif = false;
};

struct Copie {
    std::string cloud;
    std::uint64_t taille = 0;
    std::uint64_t modifie = 0; // ms
    std::uint64_t le = 0;      // ms
    bool masque = false;
};

struct Reglages {
    bool initialise = false;
    bool sous_dossiers = false;
    std::vector<DossierPc> dossiers;
    std::map<std::string, Copie> copies; // by copy key
};

// The whole text as one Reglages followed by white space only; an error names the fault.
std::expected<Reglages, std::string> lire_reglages(std::string_view texte);

// Pretty form, two-space indent, declared key order, no final line feed. A folder path that
// is not UTF-8 fails with "path contains invalid UTF-8 characters".
std::expected<std::string, std::string> ecrire_reglages(const Reglages& r);

} // namespace zizuze::dossiers_pc
