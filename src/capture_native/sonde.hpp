// The capture probe: a fixed record on this platform, its journal summary, and the data
// folder whose creation switches the probe on.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace zizuze::capture_native {

// "capture_native" in the application's data folder; none without a data folder.
std::optional<std::filesystem::path> dossier_capture_native();

// Creates the folder and its parents; true when it exists afterwards.
bool preparer_dossier_capture_native();

// The record pages read (its texts never change); resume_sonde is its one-line form.
nlohmann::json sonder_capture_native();
std::string resume_sonde(const nlohmann::json& sonde);

// What the journal gets for a probe here: no measuring probe, and whether the X11 capture can
// run, on which monitors.
std::string resume_sonde_ici();

// Body of the start-up probe thread: 2 s, then the journal line.
void sonde_au_demarrage();

} // namespace zizuze::capture_native
