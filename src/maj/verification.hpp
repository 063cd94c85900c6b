// The update check: asks the update service, records its answer, recognises an archive
// already on disk, tidies the folder "maj" and starts the download; and the checker thread.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "maj/contexte.hpp"

namespace zizuze::maj {

// The machine name the service knows this computer's builds by ("x86_64", "aarch64").
std::string maj_architecture();

// The service's answer: none when it offers nothing newer than the running version.
std::expected<std::optional<MiseAJour>, std::string> maj_demander_service(const ContexteMaj& c);
// One check; its results are in Maj and in the published status.
void maj_chercher(const ContexteMaj& c, bool manuel);
// Body of the checker thread (never returns before an installation is done).
void maj_fil_verification(const ContexteMaj& c, bool lance_a_l_ouverture);

} // namespace zizuze::maj
