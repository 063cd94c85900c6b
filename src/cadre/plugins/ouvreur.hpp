// "opener": links meant for a new tab open outside (system browser, mail, phone), and the
// command open_url, limited to the address patterns of the caller's capability.
#pragma once

#include "cadre/plugin.hpp"

namespace zizuze::cadre {

class PluginOuvreur final : public Plugin {
public:
    std::string nom() const override { return "opener"; }
    std::vector<std::string> scripts_page() const override;
    bool invoquer(const std::string& commande, Appel& appel) override;
};

// "notification": window.Notification for pages, shown by the backend.
class PluginNotification final : public Plugin {
public:
    std::string nom() const override { return "notification"; }
    std::vector<std::string> scripts_page() const override;
    bool invoquer(const std::string& commande, Appel& appel) override;
};

} // namespace zizuze::cadre
