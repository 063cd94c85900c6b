// What TMDB said about a title (FicheTmdb) and about a series' episode order (OrdreTmdb).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zizuze::mediatheque {

namespace json {
class Lecteur;
}

struct ActeurTmdb {
    std::string nom;
    std::optional<std::string> role;
    std::optional<std::string> photo; // path of the downloaded picture

    bool operator==(const ActeurTmdb&) const = default;
};

struct FicheTmdb {
    std::optional<std::uint64_t> tmdb; // absent: TMDB found nothing
    std::optional<std::string> origine; // "wikidata", "imdb", "recherche"
    std::optional<std::string> titre;
    std::optional<std::string> resume;
    std::optional<std::string> langue;
    std::optional<std::string> affiche;
    std::optional<std::string> fond;
    std::vector<ActeurTmdb> acteurs;
    std::vector<std::uint64_t> genres; // left out of the file when empty
    bool tous_publics = false;         // left out of the file when false
    std::uint64_t le = 0;
    std::uint32_t version = 0; // the system writes 3

    bool operator==(const FicheTmdb&) const = default;
};

using PaireNumeros = std::pair<std::uint16_t, std::uint16_t>;

struct SaisonGroupe {
    std::uint16_t numero = 0;
    std::optional<std::string> nom;
    std::vector<PaireNumeros> episodes; // [season, episode] in TMDB's ordinary numbering

    bool operator==(const SaisonGroupe&) const = default;
};

struct GroupeTmdb {
    std::string id;
    std::string nom;
    std::vector<SaisonGroupe> saisons;

    bool operator==(const GroupeTmdb&) const = default;
};

struct OrdreTmdb {
    std::vector<PaireNumeros> comptes; // [season, episode count]
    std::optional<GroupeTmdb> groupe;
    std::uint64_t le = 0;

    bool operator==(const OrdreTmdb&) const = default;
};

inline constexpr std::uint32_t VERSION_FICHE_TMDB = 3;

// Whether a title is looked up at TMDB again (nullptr: no record).
bool fiche_tmdb_a_chercher(std::uint64_t maintenant_ms, const FicheTmdb* f);
// Whether a series' episode order is read again; `incomplet` when the catalogue found an
// episode whose season is missing from "comptes" or beyond that season's count.
bool ordre_tmdb_a_relire(std::uint64_t maintenant_ms, const OrdreTmdb* o, bool incomplet);

void fiche_tmdb_ecrire_json(std::string& sortie, const FicheTmdb& f);
void ordre_tmdb_ecrire_json(std::string& sortie, const OrdreTmdb& o);

bool fiches_tmdb_lire(json::Lecteur& l, std::map<std::string, FicheTmdb>& fiches);
bool ordres_tmdb_lire(json::Lecteur& l, std::map<std::uint64_t, OrdreTmdb>& ordres);
bool acteurs_tmdb_lire(json::Lecteur& l, std::vector<ActeurTmdb>& acteurs);
bool genres_tmdb_lire(json::Lecteur& l, std::vector<std::uint64_t>& genres);
bool groupe_tmdb_lire(json::Lecteur& l, std::optional<GroupeTmdb>& groupe);
bool saisons_groupe_lire(json::Lecteur& l, std::vector<SaisonGroupe>& saisons);
bool paires_lire(json::Lecteur& l, std::vector<PaireNumeros>& paires);

} // namespace zizuze::mediatheque
