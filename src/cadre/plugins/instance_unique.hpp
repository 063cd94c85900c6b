// "single-instance": the first launch listens on a private Unix socket; a later launch
// hands it its argument list and working folder, then ends with status 0. A lock file
// beside the socket ("<socket>.verrou") makes simultaneous launches take turns. The hand-over
// carries the instant the later launch was started, for what gathers launches made together.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cadre/plugin.hpp"

namespace zizuze::cadre {

class PluginInstanceUnique final : public Plugin {
public:
    // `lancement`: when the later launch was started (never after its hand-over arrived).
    using Rappel = std::function<void(Application&, std::vector<std::string> arguments, std::string dossier,
                                      std::chrono::steady_clock::time_point lancement)>;

    // `prise`: the socket's path; empty for "<identifier>.instance" in the private
    // temporary folder (its fallback when that path is too long for a socket). `fin`: what a second launch does after the hand-over (exit 0).
    PluginInstanceUnique(Rappel rappel, std::filesystem::path prise = {}, std::function<void()> fin = {});
    ~PluginInstanceUnique() override;

    std::string nom() const override { return "single-instance"; }
    std::expected<void, std::string> initialiser(Application& a) override;
    void sortie(Application&) override;

private:
    void ecouter(Application a);
    Rappel rappel_;
    std::filesystem::path prise_;
    std::function<void()> fin_;
    int fd_ = -1;
    std::atomic<bool> arret_{false};
    std::thread fil_;
};

// The message a second launch sends: {"arguments": [[bytes], ...], "dossier": [bytes],
// "lance": ns}, every text as the array of its byte values, since file names need not be
// UTF-8, and its start on the steady clock in nanoseconds (left out, the arrival counts).
std::string message_seconde_instance(const std::vector<std::string>& arguments, const std::string& dossier,
                                     std::optional<std::chrono::steady_clock::time_point> lancement = std::nullopt);

} // namespace zizuze::cadre
