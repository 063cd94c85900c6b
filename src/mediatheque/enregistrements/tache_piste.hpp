// One AI subtitle task asked by a phone: transcribe an audio track ("generer") or re-time
// a subtitle file ("recaler"). Kept in memory only, in the order queued.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::mediatheque {

struct SegmentTexte {
    std::string texte; // at most 500 characters, control characters removed
    double debut = 0;  // seconds from the start of the video
    double fin = 0;

    bool operator==(const SegmentTexte&) const = default;
};

struct TachePiste {
    std::string id;    // 32 lower-case hex digits
    std::string media; // catalogue media id
    std::string mode;  // "generer" or "recaler"
    std::string etat;  // "attente", "encours", "fini", "erreur"
    std::string chemin; // virtual path of the video (internal)
    std::vector<SegmentTexte> segments; // internal
    std::optional<std::string> langue;
    std::optional<std::string> piste;
    std::optional<std::string> erreur;
    std::uint64_t audio = 0;
    std::uint64_t fait = 0;
    std::uint64_t total = 1; // 120-second chunks, at least 1
    double dureeS = 0;
    std::uint64_t creeLe = 0;

    bool operator==(const TachePiste&) const = default;
};

inline constexpr double DUREE_MORCEAU_S = 120;

// Number of 120-second chunks of a duration: the ceiling, at least 1.
std::uint64_t morceaux_pour_duree(double duree_s);

// A task counts as pending while waiting or running.
bool tache_en_cours_ou_attente(const TachePiste& t);

// The task the runner works on next: the running one when there is one, else the waiting
// task of smallest duration (first of equals), which then becomes "encours"; else none.
TachePiste* tache_suivante(std::vector<TachePiste>& taches);

// Text received for chunk n of a running task: times made absolute (the chunk's start
// added, the end held within 150 s of it), texts cleaned, `fait` raised to n + 1.
void tache_morceau_recu(TachePiste& t, std::uint64_t n, const std::vector<SegmentTexte>& segments_relatifs);
void tache_finir(TachePiste& t);
void tache_echouer(TachePiste& t, std::string_view message);

// Removes the finished and failed tasks created 24 h or more before `maintenant_ms`.
void taches_purger(std::vector<TachePiste>& taches, std::uint64_t maintenant_ms);

} // namespace zizuze::mediatheque
