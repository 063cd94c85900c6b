// The library's work thread ("mediatheque"): one pass at a time, run again while changes keep
// coming; the tools installation thread ("mediatheque-outils"); and the take-over of the
// library folders from the local network server, with the folder watch.
#pragma once

#include "mediatheque/enregistrements/etat.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zizuze::mediatheque {

// One whole pass over the library (walk, probes, identification, pictures, markers, rebuild).
using PasseTravail = std::function<std::expected<void, std::string>(ContexteMediatheque&, const std::string& nom_pc)>;

// The program installs the library analysis at start-up; tests install stand-ins. Required
// (cadre/interfaces.hpp).
void passe_travail_installer(PasseTravail passe);

// Asks for a pass: starts the work thread unless it already runs. Returns at once; a thread
// that cannot start is logged. Never takes the state's lock.
void fil_travail_lancer(std::shared_ptr<ContexteMediatheque> contexte, std::string nom_pc);

// Body of the work thread.
void fil_travail(std::shared_ptr<ContexteMediatheque> contexte, std::string nom_pc);

// Takes over the library folders (an empty list when sharing is off): resets the library when
// they changed, moves the settings of older versions under the inherited folder once, watches
// the folders and asks for a pass. Takes the lock itself; the caller must not hold it.
void surveillance_lancer(std::shared_ptr<ContexteMediatheque> contexte, std::vector<DossierMediatheque> dossiers,
                         std::string nom_pc);

// How the tools get installed; the program gives the real package download.
using InstallationOutils = std::function<std::expected<OutilsFfmpeg, std::string>(
    const std::function<void(std::uint64_t recus, std::optional<std::uint64_t> total)>& progression)>;

// Body of "mediatheque-outils": installs, records the tools, asks for a pass.
void fil_outils(InstallationOutils installer, std::string nom_pc, std::shared_ptr<ContexteMediatheque> contexte);

// Starts "mediatheque-outils" unless an installation is going on or the tools are known, and
// unless the context has no data folder.
void outils_installation_lancer(std::shared_ptr<ContexteMediatheque> contexte, InstallationOutils installer,
                                std::string nom_pc);

// The percentage text of a download (none when the size is unknown or 0).
std::optional<std::string> pourcentage_telechargement(std::uint64_t recus, std::optional<std::uint64_t> total);

} // namespace zizuze::mediatheque
