// The PC folders the site page browses and reads: one state, loaded on first use.
// Registered by the program at start-up, empty; every mfpc_ command goes through its one lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dossiers_pc/reglages.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::dossiers_pc {

// The size and time a file had when the page last read it whole.
struct LectureNotee {
    std::uint64_t taille = 0;
    std::uint64_t modifie = 0; // ms
};

struct DonneesDossiersPc {
    std::filesystem::path fichier; // "mes_fichiers_dossiers_pc.json"
    Reglages reglages;
    // The known folders the page may add: documents, downloads, desktop, in this order.
    std::vector<std::pair<std::string, std::filesystem::path>> proposes;
    std::optional<std::filesystem::path> maison;
    std::map<std::string, LectureNotee> lectures; // by copy key; memory only
    // An unreadable file that could not be set aside is never overwritten.
    bool enregistrement_bloque = false;
};

struct EtatDossiersPc {
    plateforme::Verrou<std::optional<DonneesDossiersPc>> donnees; // none: not loaded yet
};

} // namespace zizuze::dossiers_pc
