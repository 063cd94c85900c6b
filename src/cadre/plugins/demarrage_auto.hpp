// "autostart": start at login through an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<program>.desktop) that runs this program with its arguments.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "cadre/plugin.hpp"

namespace zizuze::cadre {

class PluginDemarrageAuto final : public Plugin {
public:
    explicit PluginDemarrageAuto(std::vector<std::string> arguments);

    std::string nom() const override { return "autostart"; }
    std::expected<void, std::string> initialiser(Application& a) override;

    std::expected<bool, std::string> est_actif() const;
    std::expected<void, std::string> activer() const;
    std::expected<void, std::string> desactiver() const;

    std::expected<std::filesystem::path, std::string> fichier() const;
    // The entry that starts this program's file at `programme` with the plug-in's arguments.
    std::string contenu_entree(const std::string& programme) const;

private:
    std::vector<std::string> arguments_;
    std::string nom_;
    std::string produit_;
    std::string programme_;
};

// The program's path as /proc/self/exe reads it, without the " (deleted)" the kernel adds
// once the file was replaced, when a file stands at the path again; a program proper
// "<name>-programme" gives its launcher "<name>" when one stands beside it.
std::string programme_en_place(std::string lien);

// The Exec value of a desktop entry for this command line: each argument quoted when it
// needs it, by the Desktop Entry rules, then escaped as a desktop-file string.
std::string ligne_exec(const std::vector<std::string>& commande);

// "updater": the update settings of the configuration; the update logic belongs to the
// application.
class PluginMiseAJour final : public Plugin {
public:
    std::string nom() const override { return "updater"; }
    std::expected<void, std::string> initialiser(Application& a) override;

    const std::vector<std::string>& adresses() const { return adresses_; }
    const std::string& cle_publique() const { return cle_publique_; }
    // The check address with {{target}}, {{arch}} and {{current_version}} replaced.
    std::vector<std::string> adresses_pour(const std::string& cible, const std::string& arch,
                                           const std::string& version) const;

private:
    std::vector<std::string> adresses_;
    std::string cle_publique_;
};

} // namespace zizuze::cadre
