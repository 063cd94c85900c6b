// The queue between a capture session's producers (encoder, pointer thread) and the page,
// which pulls it; and the session's pending orders for its encoder.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "capture_native/paquets.hpp"

namespace zizuze::capture_native {

using Horloge = std::chrono::steady_clock;

inline constexpr std::size_t FILE_OCTETS_MAX = 25165824; // past it, video is dropped
inline constexpr std::size_t LECTURE_OCTETS_MAX = 4194304;

struct FilePaquets {
    std::mutex verrou;
    std::condition_variable cv;
    std::deque<Octets> paquets;
    Horloge::time_point derniere_lecture = Horloge::now();
    std::size_t octets = 0;
};

struct OrdresEncodeur {
    std::mutex verrou;
    bool image_cle = false;
    std::optional<std::uint32_t> debit_kbps;
};

struct PuitsPaquets {
    std::shared_ptr<FilePaquets> file;
    std::shared_ptr<OrdresEncodeur> ordres;
};

void pousser_paquet(const PuitsPaquets& puits, Octets paquet);

// Waits at most min(attente_ms, 1000) when the queue is empty; the answer opens with a
// read-time packet unless it is empty.
Octets lire_paquets(FilePaquets& file, const std::atomic<bool>& arret, Horloge::time_point debut,
                    std::uint32_t attente_ms);

void reveiller_lecteurs(FilePaquets& file);

std::uint64_t microsecondes_depuis(Horloge::time_point debut);

} // namespace zizuze::capture_native
