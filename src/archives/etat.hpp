// Archive windows, their background tasks, the compress request being gathered and the
// child-account flag. Registered once by the program at start-up, empty.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "plateforme/verrou.hpp"

namespace zizuze::archives {

struct TacheArchives; // one background task (archives/mod/taches.hpp)
struct Analyse;       // the verdict on a window's archive (archives/antivirus.hpp)

// One archive window's entry, keyed by the window key.
struct FenetreArchives {
    std::vector<std::filesystem::path> sources;   // chosen for a new archive
    std::optional<std::filesystem::path> chemin;  // the archive shown
    std::shared_ptr<Analyse> analyse;
    bool recu = false;  // chemin is a received copy in the work folder, removed with the window
};

struct CompressionEnAttente {
    std::vector<std::filesystem::path> sources;
    bool minuterie = false;
    // The key of the creation window the last gathering opened, and when that gathering
    // ended: a request that arrived before that end but is handled after the window opened
    // (a slow launch) joins it while it is open; later ones start a gathering of their own.
    std::optional<std::string> fenetre;
    std::chrono::steady_clock::time_point echeance;
};

// Each member has its own lock; no code holds two member locks at once, except `taches`
// taken before a task's own lock.
struct Archives {
    plateforme::Verrou<std::unordered_map<std::string, FenetreArchives>> fenetres;
    plateforme::Verrou<std::unordered_map<std::string, std::shared_ptr<TacheArchives>>> taches;
    plateforme::Verrou<CompressionEnAttente> compression_en_attente;
    std::atomic<bool> enfant{false}; // the archive windows work for a child's account
};

} // namespace zizuze::archives
