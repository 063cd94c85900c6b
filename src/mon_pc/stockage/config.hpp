// "mon-pc.json": access switch, shared folders with their right, paired phones and their
// photo-backup settings, keep-awake preference. Strict reader, byte-stable writer.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mon_pc {

enum class DroitDossier : std::uint8_t { voir_telecharger = 0, voir = 1, recevoir = 2 };

std::string_view texte_droit(DroitDossier d);
std::optional<DroitDossier> droit_depuis_texte(std::string_view t);

struct Dossier {
    std::string id;
    std::string nom;
    std::filesystem::path chemin;
    DroitDossier droit = DroitDossier::voir_telecharger;
    bool recus = false;
};

struct SauvegardeTel {
    std::optional<std::string> racine;
    bool par_mois = true;
    std::uint64_t nombre = 0;
    std::uint64_t octets = 0;
    std::uint64_t derniere = 0;
    bool active = false;
};

struct Telephone {
    std::string id;
    std::string nom;
    std::string empreinte_fichiers;
    std::string empreinte_sauvegarde;
    std::uint64_t cree = 0;
    std::uint64_t vu = 0;
    SauvegardeTel sauvegarde;
};

struct Config {
    bool actif = false;
    std::vector<Dossier> dossiers;
    std::vector<Telephone> telephones;
    bool veille = true;
};

// The whole text as one Config followed by white space only; an error names the fault.
std::expected<Config, std::string> lire_config(std::string_view texte);

// Pretty form, two-space indent, declared key order, no final line feed. A folder path
// that is not UTF-8 fails with "path contains invalid UTF-8 characters".
std::expected<std::string, std::string> ecrire_config(const Config& c);

} // namespace zizuze::mon_pc
