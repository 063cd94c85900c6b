// The walk of a file whose duration is unknown: one ffmpeg that reads the whole file,
// copies its video and audio into a NUT stream that is counted and dropped, and reports how
// far it got and the warnings that tell of damage. It runs on in the background until
// ffmpeg ends it or its last holder drops it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "coquille/fils/sorties.hpp"
#include "lecteur/processus.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::lecteur {

// A snapshot of the walk's progress.
struct EtatParcours {
    std::vector<std::string> lignes; // damage lines, at most 8
    double secondes = 0;             // furthest position reached
    std::uint64_t octets = 0;        // bytes ffmpeg wrote
    std::uint64_t taille = 0;        // the source's size (0: unknown)
    bool fini = false;               // ffmpeg ended by itself, both outputs read
};

class Parcours {
public:
    struct Partage {
        std::shared_ptr<plateforme::Verrou<coquille::SuiviParcours>> suivi;
        std::uint64_t taille = 0;
        std::atomic<bool> fini{false};
        plateforme::Verrou<std::optional<Processus>> processus;
        std::atomic<bool> arret{false};
        // Told when fini or arret is raised, so that a wait ends at once.
        std::mutex m;
        std::condition_variable changement;
    };

    explicit Parcours(std::shared_ptr<Partage> p) : partage_(std::move(p)) {}
    ~Parcours();
    Parcours(const Parcours&) = delete;
    Parcours& operator=(const Parcours&) = delete;

    Partage& partage() const { return *partage_; }

private:
    std::shared_ptr<Partage> partage_;
};

// The walk's arguments after the ffmpeg path.
std::vector<std::string> parcours_arguments(const std::filesystem::path& source);

std::expected<std::shared_ptr<Parcours>, std::string> parcours_lancer(const std::filesystem::path& ffmpeg,
                                                                      const std::filesystem::path& source);

EtatParcours parcours_etat(const Parcours& p);

// Until it is over: finished, more than 20 s with at least 12 s read, more than 60 s, or
// stopped. The bounds can be shortened by tests.
struct BornesAttente {
    std::chrono::milliseconds assez = std::chrono::seconds(20);
    double secondes_assez = 12.0;
    std::chrono::milliseconds maximum = std::chrono::seconds(60);
};
EtatParcours parcours_attendre(const Parcours& p, const BornesAttente& bornes = {});

// Raises the stop flag, ends and reaps ffmpeg. Safe more than once.
void parcours_arreter(const Parcours& p);

} // namespace zizuze::lecteur
