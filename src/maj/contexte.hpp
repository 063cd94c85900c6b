// What every step of the self-update works with: the state, the build settings and the
// program's seams (publishing the status, the reasons to wait, ending and restarting).
// The running program builds it from the application; tests build their own.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "maj/etat.hpp"

namespace zizuze::cadre {
class Application;
}

namespace zizuze::maj {

struct ContexteMaj {
    std::shared_ptr<Maj> maj;
    // Base64 text of the minisign public-key file; none when not configured.
    std::optional<std::string> cle_publique;
    // Check address, filled for this system, machine and version.
    std::string adresse;
    // "maj" folder and "maj-auto.txt" live here; none when HOME is unknown.
    std::optional<std::filesystem::path> dossier_donnees;
    // The installed tree and the program started from it after an update.
    std::filesystem::path dossier_installe;
    std::string executable = "brenza-desktop";
    // Status to the main window (never under the lock).
    std::function<void()> publier;
    // "appel", "controle", "document", or none.
    std::function<std::optional<std::string>()> raison_attente;
    // Starts the new program in place of this process (never returns in the program).
    std::function<void(const std::filesystem::path& programme, const std::vector<std::string>& arguments)> relancer;
    // Install at login: the main window exists hidden and no document window is open.
    std::function<bool()> session_inoccupee;
    // Ends the application with status 0.
    std::function<void()> quitter;
    // Tests: curl's CONNECT_TO entries ("host:443:127.0.0.1:port").
    std::vector<std::string> connecter_vers;
    // Waits before the five download attempts (the tests shorten them).
    std::array<std::chrono::milliseconds, 5> attentes{std::chrono::milliseconds(0), std::chrono::seconds(3),
                                                     std::chrono::seconds(10), std::chrono::seconds(30),
                                                     std::chrono::seconds(90)};
};

// The program's context, built from the running application.
ContexteMaj contexte_de(const cadre::Application& appli);

} // namespace zizuze::maj
