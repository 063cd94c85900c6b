// System sound capture: the monitor of PulseAudio's default sink, read in blocks, each block
// turned into one sound packet that the page pulls.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "capture_native/etat.hpp"
#include "capture_native/son.hpp"

namespace zizuze::capture_native {

inline constexpr std::size_t TAMPON_SON_MAX = 50;

struct TamponSon {
    std::mutex verrou;
    std::condition_variable cv;
    std::deque<Octets> paquets;
    Horloge::time_point derniere_lecture = Horloge::now();
    std::uint64_t jetes = 0;
};

struct ContexteSon {
    Horloge::time_point debut = Horloge::now();
    std::shared_ptr<TamponSon> tampon;
    std::mutex verrou_conversion;
    ConversionSon conversion;
    std::atomic<bool> format_signale{false};
};

struct FluxPulse;

struct SessionSon {
    std::uint64_t numero = 0;
    std::shared_ptr<TamponSon> tampon;
    std::shared_ptr<std::atomic<bool>> arret;
    std::unique_ptr<FluxPulse, void (*)(FluxPulse*)> flux{nullptr, nullptr};
};

// Answers the session number; the stream runs until a stop.
std::expected<std::uint64_t, std::string> demarrer_son(std::shared_ptr<EtatCaptureNative> etat);

// The packets gathered since the last read, oldest first, after waiting at most
// min(attente_ms, 1000) for one.
std::expected<Octets, std::string> lire_son(EtatCaptureNative& etat, std::uint64_t session,
                                            std::uint32_t attente_ms);

void arreter_session_son(EtatCaptureNative& etat, bool seulement_si, std::uint64_t numero, std::string_view raison);

// One block of the stream, as the stream hands it over, with the instant of its first sample
// (also used by tests). Samples from before the session count from its start.
void recevoir_son(EtatCaptureNative& etat, const Asbd& asbd, std::span<const Plan> plans,
                  Horloge::time_point premier_echantillon);

} // namespace zizuze::capture_native
