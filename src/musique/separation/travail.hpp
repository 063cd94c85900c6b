// One separation job: models (loaded once per process), the spectral chain, the cached
// four-channel WAV and the trimming of the cache, reported in the separation record.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "musique/etat.hpp"

namespace zizuze::musique::separation {

struct TravailSeparation {
    std::filesystem::path dossier_modeles;
    std::vector<std::uint8_t> pcm;
    std::string id;
    std::filesystem::path sortie; // separations/{id}-{taille}.wav
    std::shared_ptr<std::atomic<bool>> annulation;
};

// The job's body: at its end the running mark is cleared, also after a failure inside the
// record's lock, and a failure is recorded with the track's id.
void executer_separation(Musique& etat, TravailSeparation travail);

// Starts the job on a thread of its own at low priority; fails only when no thread can be made.
std::expected<void, std::string> lancer_separation(std::shared_ptr<Musique> etat, TravailSeparation travail);

} // namespace zizuze::musique::separation
