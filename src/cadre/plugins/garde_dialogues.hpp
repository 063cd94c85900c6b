// "garde-dialogues": makes confirm, prompt and alert answer at once, as a user who
// cancels would, since the webview shows no blocking dialog for them.
#pragma once

#include <string>

#include "cadre/plugin.hpp"

namespace zizuze::cadre {

std::string script_garde_dialogues();

class PluginGardeDialogues final : public Plugin {
public:
    std::string nom() const override { return "garde-dialogues"; }
    std::vector<std::string> scripts_page() const override { return {script_garde_dialogues()}; }
};

// "dialog": native dialogs for the application (Application::dialogue); its page script
// routes alert and confirm to the plug-in's commands, which no page is granted.
class PluginDialogue final : public Plugin {
public:
    std::string nom() const override { return "dialog"; }
    std::vector<std::string> scripts_page() const override;
};

} // namespace zizuze::cadre
