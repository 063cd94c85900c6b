// Outcome of identifying one film or series against Wikidata, and the retry rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::mediatheque {

namespace json {
class Lecteur;
}

struct InfosEnregistrees {
    std::string wikidata;
    std::string titre;
    std::optional<std::string> titre_original;
    std::optional<std::uint16_t> annee;
    std::optional<std::uint32_t> duree_min;
    std::vector<std::string> genres;
    std::vector<std::string> realisateurs;
    std::vector<std::string> acteurs;
    std::optional<std::uint8_t> classification;
    std::optional<std::string> synopsis;
    std::optional<std::string> lien_resume;
    std::optional<std::string> imdb;

    bool operator==(const InfosEnregistrees&) const = default;
};

struct Identification {
    std::string verdict; // "sur", "doute", "inconnu", "panne" (others kept as they are)
    std::optional<std::string> raison;
    std::optional<InfosEnregistrees> infos;
    std::string question; // title, "|", year (cle_titre_annee)
    std::uint64_t essaye_le = 0;
    std::uint8_t methode = 0; // the current method writes 3

    bool operator==(const Identification&) const = default;
};

// Shared writer of "annee": the separating comma unless first, the key, the year or null.
void annee_ecrire(std::string& sortie, const std::optional<std::uint16_t>& annee, bool premier = false);

void identification_ecrire_json(std::string& sortie, const Identification& id);
// An object or the array form; null refused.
bool identification_lire(json::Lecteur& l, Identification& id);
// null gives absent.
bool infos_lire(json::Lecteur& l, std::optional<InfosEnregistrees>& infos);

// True when the film or series must be identified again.
bool identification_a_refaire(std::uint64_t maintenant_ms, const Identification* stockee, std::string_view question);

} // namespace zizuze::mediatheque
