// "window-state": saves each window's size, place, maximised, visible, decorations and
// full-screen state, and gives them back when a window of the same label is built again.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cadre/fenetre.hpp"
#include "cadre/plugin.hpp"

namespace zizuze::cadre {

class PluginEtatFenetres final : public Plugin {
public:
    // `fichier`: empty for ".window-state.json" in the application's data folder (named
    // after the identifier).
    PluginEtatFenetres(std::vector<std::string> exclues, std::filesystem::path fichier = {});

    std::string nom() const override { return "window-state"; }
    std::expected<void, std::string> initialiser(Application& a) override;
    void fenetre_creee(const Fenetre& f) override;
    void evenement_fenetre(Application& a, const EvenementFenetre& e) override;
    void avant_sortie(Application& a) override;

    const std::filesystem::path& fichier() const { return fichier_; }

private:
    bool exclue(const std::string& label) const;
    void retenir(const Fenetre& f);
    void enregistrer();

    std::vector<std::string> exclues_;
    std::filesystem::path fichier_;
    std::mutex m_;
    std::map<std::string, EtatFenetre> etats_;
};

} // namespace zizuze::cadre
