// The enrichment cache: synopses, free posters, TMDB records and episode orders, imported
// facts and AI summaries, each with the time it was stored ("le"); negative entries (all
// texts absent) remember that a source had nothing.
#pragma once

#include "mediatheque/enregistrements/cache/fiches_tmdb.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zizuze::mediatheque {

namespace json {
class Lecteur;
}

struct Intrigue {
    std::optional<std::string> court;
    std::optional<std::string> complet;
    std::optional<std::string> langue;
    std::optional<std::string> lien;
    std::uint64_t le = 0;
    std::uint32_t version = 0; // the system writes 1; 0 is fetched again

    bool operator==(const Intrigue&) const = default;
};

struct AfficheLibre {
    std::optional<std::string> fichier;
    std::optional<std::string> licence;
    std::optional<std::string> auteur;
    std::optional<std::string> page;
    std::uint64_t le = 0;

    bool operator==(const AfficheLibre&) const = default;
};

struct Importe {
    std::optional<std::string> titre;
    std::optional<std::string> titre_original;
    std::optional<std::uint16_t> annee;
    std::optional<std::string> resume;
    std::optional<std::string> imdb;
    std::optional<std::string> tmdb;
    std::optional<std::string> affiche;
    std::optional<std::string> fond;
    std::uint64_t le = 0;

    bool operator==(const Importe&) const = default;
};

struct ResumeIa {
    std::optional<std::string> texte;
    std::uint64_t le = 0;

    bool operator==(const ResumeIa&) const = default;
};

struct CacheEnrichi {
    std::map<std::string, Intrigue> intrigues;       // "Q42:fr"
    std::map<std::string, AfficheLibre> affiches;    // "Q42"
    std::map<std::string, FicheTmdb> tmdb;           // title key
    std::optional<std::string> tmdb_erreur;          // "refusee", "reseau"
    std::map<std::string, Importe> importes;         // path key
    std::map<std::string, ResumeIa> ia;              // title key
    std::map<std::uint64_t, OrdreTmdb> ordres;       // TMDB series id

    bool operator==(const CacheEnrichi&) const = default;
};

// Waiting times of the negative entries (nullptr: no entry).
bool intrigue_a_chercher(std::uint64_t maintenant_ms, const Intrigue* i);
bool affiche_libre_a_chercher(std::uint64_t maintenant_ms, const AfficheLibre* a);
bool resume_ia_a_proposer(std::uint64_t maintenant_ms, const ResumeIa* r);

void cache_enrichi_ecrire_json(std::string& sortie, const CacheEnrichi& c);

bool cache_enrichi_lire(json::Lecteur& l, CacheEnrichi& c);
bool intrigues_lire(json::Lecteur& l, std::map<std::string, Intrigue>& m);
bool affiches_lire(json::Lecteur& l, std::map<std::string, AfficheLibre>& m);
bool importes_lire(json::Lecteur& l, std::map<std::string, Importe>& m);
bool resumes_ia_lire(json::Lecteur& l, std::map<std::string, ResumeIa>& m);

} // namespace zizuze::mediatheque
