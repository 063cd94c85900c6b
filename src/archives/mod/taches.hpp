// Background archive tasks (create, repair, test, extract): each runs in its own worker,
// followed by a thread of its own that records the worker's lines in the task entry, which
// the page polls, pauses, cancels and shows.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "archives/etat.hpp"
#include "archives/travail/processus.hpp"
#include "cadre/application.hpp"
#include "cadre/ipc.hpp"

namespace zizuze::archives {

struct ChampsTache {
    std::string fenetre;  // key of the owner window
    std::string nom;      // entry being handled, from the last progress line
    std::optional<std::pair<std::string, std::string>> erreur;  // (code, detail)
    std::optional<std::filesystem::path> chemin;                // what archives_montrer shows
    std::unique_ptr<ProcessusTravailleur> travailleur;          // none once collected
    std::chrono::steady_clock::time_point debut;
    std::optional<std::chrono::steady_clock::duration> duree;
    std::optional<nlohmann::json> rapport;
    std::string genre;  // "creer", "reparer", "tester", "extraire"
    std::string etat = "en-cours";  // "en-cours", "pause", "fini", "erreur", "annule"
    std::uint64_t octets_faits = 0, octets_total = 0, fichiers_faits = 0, fichiers_total = 0;
    // Since when the worker says it writes the task's files to the disk, if it does.
    std::optional<std::chrono::steady_clock::time_point> disque;
};

struct TacheArchives {
    plateforme::Verrou<ChampsTache> champs;
};

inline constexpr std::pair<std::string_view, std::string_view> ERREUR_TRAVAIL_ARRETE = {
    "corrompue", "le travail s'est arrêté (archive illisible)"};

// Starts the worker, registers the task and its follow thread; the task identifier.
std::expected<std::string, std::string>
lancer_tache_archives(Archives& archives, std::string genre, const std::string& fenetre,
                      const nlohmann::json& requete, std::optional<std::filesystem::path> chemin);

// Body of the follow thread of one task.
void suivre_travailleur(std::shared_ptr<TacheArchives> tache, LecteurLignes sortie);

// Sends "annuler" to every running or paused task of the window (no watchdog); "couper" when
// the window goes with the program (`sortie`): the worker then keeps what it cut for the next
// start to tell.
void annuler_taches_fenetre(Archives& archives, const std::string& fenetre, bool sortie = false);

// The task view answered to the page (no full paths).
nlohmann::json vue_tache(const std::string& id, const ChampsTache& champs);

void archives_tache(cadre::Appel& appel);
void archives_tache_annuler(cadre::Appel& appel);
void archives_tache_pause(cadre::Appel& appel);
void archives_montrer(cadre::Appel& appel);

} // namespace zizuze::archives
