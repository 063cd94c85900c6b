// The desktop's own settings, opened where the user grants a permission.
#include "permissions/permissions.hpp"

#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "plateforme/enfants.hpp"

extern char** environ;

namespace zizuze::permissions {

namespace {

bool bureau_est(std::string_view bureaux, std::string_view nom)
{
    // XDG_CURRENT_DESKTOP is a colon-separated list ("ubuntu:GNOME").
    while (!bureaux.empty()) {
        auto deux_points = bureaux.find(':');
        if (bureaux.substr(0, deux_points) == nom)
            return true;
        if (deux_points == std::string_view::npos)
            break;
        bureaux.remove_prefix(deux_points + 1);
    }
    return false;
}

} // namespace

std::optional<std::vector<std::string>> commande_reglages(std::string_view quoi, std::string_view bureau)
{
    if (bureau_est(bureau, "GNOME")) {
        if (quoi == "micro")
            return std::vector<std::string>{"gnome-control-center", "microphone"};
        if (quoi == "camera")
            return std::vector<std::string>{"gnome-control-center", "camera"};
        return std::vector<std::string>{"gnome-control-center", "privacy"};
    }
    if (bureau_est(bureau, "KDE"))
        return std::vector<std::string>{"systemsettings"};
    if (bureau_est(bureau, "XFCE"))
        return std::vector<std::string>{"xfce4-settings-manager"};
    return std::nullopt;
}

bool ouvrir_reglages(std::string_view quoi)
{
    const char* bureau = std::getenv("XDG_CURRENT_DESKTOP");
    auto commande = commande_reglages(quoi, bureau ? bureau : "");
    if (!commande)
        return false;
    std::vector<char*> argv;
    for (auto& a : *commande)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The settings start with the default signal mask and dispositions.
    const plateforme::AttributsSignauxPropres attributs;
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, attributs.get(), argv.data(), environ) != 0)
        return false;
    // The settings stay open on their own; their end is only collected.
    try {
        std::thread([pid] {
            int statut = 0;
            waitpid(pid, &statut, 0);
        }).detach();
    } catch (const std::system_error&) {
    }
    return true;
}

} // namespace zizuze::permissions
