// The user's settings of the media library, "mediatheque.json": what cannot be learned
// again from the videos, plus the installation key.
#pragma once

#include "mediatheque/enregistrements/cache/reperes.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

struct Correction {
    std::string genre;
    std::optional<std::string> titre;
    std::optional<std::uint16_t> annee;
    std::optional<std::string> wikidata;
    std::optional<std::string> artiste;

    bool operator==(const Correction&) const = default;
};

struct ReglageSagas {
    std::map<std::string, std::string> noms;                      // saga key → name
    std::set<std::string> separes;                                // media ids
    std::map<std::string, std::string> rattaches;                 // media id → saga key
    std::map<std::string, std::string> fusions;                   // saga key → saga key
    std::map<std::string, std::vector<std::string>> ordres;       // saga key → media ids
    std::set<std::string> non_groupees;                           // saga keys

    bool operator==(const ReglageSagas&) const = default;
};

struct Reglage {
    std::string cle; // 32 random bytes, URL-safe base64 without padding
    std::vector<std::string> famille;
    std::map<std::string, Correction> corrections;
    std::vector<std::string> enfants;
    std::map<std::string, bool> pour_enfants;
    bool auto_enfants = true;
    std::uint32_t version_chemins = 0;
    std::map<std::string, Reperes> reperes;
    ReglageSagas sagas;
    bool resume_ia = false;
    std::map<std::string, std::string> natures;

    bool operator==(const Reglage&) const = default;
};

void reglage_ecrire_json(const Reglage& reglage, std::string& sortie);
std::expected<Reglage, std::string> reglage_lire_json(std::string_view texte);

} // namespace zizuze::mediatheque
