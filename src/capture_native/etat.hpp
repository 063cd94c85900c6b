// The native capture's process-wide state: one screen session slot and one sound session slot.
// Created by the program at start-up; the commands reach it through the framework.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "capture_native/puits.hpp"

namespace zizuze::capture_native {

struct CaptureEcran;
struct SessionSon;
struct ContexteSon;

struct SessionCapture {
    std::uint64_t id = 0;
    Horloge::time_point debut;
    std::shared_ptr<CaptureEcran> capture;
    bool pour_controle = true;
    std::shared_ptr<FilePaquets> file;
    std::shared_ptr<std::atomic<bool>> arret;
    std::shared_ptr<OrdresEncodeur> ordres;
};

struct EtatCaptureNative {
    EtatCaptureNative() = default;
    // Stops what still runs, so that no capture thread outlives the program's state.
    ~EtatCaptureNative();
    EtatCaptureNative(const EtatCaptureNative&) = delete;
    EtatCaptureNative& operator=(const EtatCaptureNative&) = delete;

    std::mutex verrou_demarrage; // held across a whole start
    std::mutex verrou_session;
    std::optional<SessionCapture> session;
    std::atomic<std::uint64_t> numero{0};
    // The last session that ended by itself (its stream or portal gone) and why (slot lock).
    std::optional<std::pair<std::uint64_t, std::string>> fin_subie;
    // Tells the main page that a session ended by itself: its id and the error text (slot lock).
    std::function<void(std::uint64_t, const std::string&)> avertir_page;

    // System sound (lock order: demarrage_son, session_son, contexte_son).
    std::mutex verrou_demarrage_son;
    std::mutex verrou_session_son;
    std::shared_ptr<SessionSon> session_son;
    std::mutex verrou_contexte_son;
    std::shared_ptr<ContexteSon> contexte_son;
    std::atomic<std::uint64_t> numero_son{0};
};

} // namespace zizuze::capture_native
