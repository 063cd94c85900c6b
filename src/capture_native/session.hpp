// Native screen capture sessions: one at a time, started for the remote control's zone,
// read by the page, stopped by the page, by its watcher or by the end of the control.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "capture_native/ecran_x11.hpp"
#include "capture_native/etat.hpp"

namespace zizuze::cadre {
class Extraction;
}

namespace zizuze::capture_native {

struct Demarrage {
    std::uint64_t session = 0;
    std::string config; // JSON text
};

// The zone under remote control, read when a capture starts; none while no session is armed.
using LectureZoneControlee = std::function<std::optional<Zone>()>;
// Remote control tells, for a command's application, how to read its zone, or why it cannot.
// Required (cadre/interfaces.hpp): set once at start-up, before the first command.
using SourceZoneControlee = std::function<std::expected<LectureZoneControlee, std::string>(cadre::Extraction&)>;
void installer_zone_controlee(SourceZoneControlee source);
std::expected<LectureZoneControlee, std::string> zone_controlee_de(cadre::Extraction& x);

// Routing of a start (share token, remote-control zone) before the start sequence.
std::expected<Demarrage, std::string> demarrer_capture(std::shared_ptr<EtatCaptureNative> etat,
                                                       const nlohmann::json& reglages,
                                                       const std::optional<Zone>& zone);

std::expected<Demarrage, std::string> demarrer_session_capture(std::shared_ptr<EtatCaptureNative> etat,
                                                               const nlohmann::json& reglages, const Zone& zone);

// Reason only goes to the journal; with `seulement` the session must carry that id.
void arreter_session_capture(EtatCaptureNative& etat, std::string_view raison,
                             std::optional<std::uint64_t> seulement = std::nullopt);

struct LectureCapture {
    std::shared_ptr<FilePaquets> file;
    std::shared_ptr<std::atomic<bool>> arret;
    Horloge::time_point debut;
};
std::expected<LectureCapture, std::string> session_a_lire(EtatCaptureNative& etat,
                                                          std::optional<std::uint64_t> session);

std::expected<void, std::string> regler_capture(EtatCaptureNative& etat, const nlohmann::json& ordres);

// Control characters dropped, first 200 characters kept.
std::string nettoyer_raison(std::string_view raison);

} // namespace zizuze::capture_native
