// "window-state": saves each window's size, place, maximised, visible, decorations and
// full-screen state, and gives them back when a window of the same label is built again.
// A place is saved a moment after the user moves or resizes a window, at a close request
// and when the program quits; it is given back only while it lies on a screen and no
// other window sits there already.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cadre/fenetre.hpp"
#include "cadre/plugin.hpp"

namespace zizuze::cadre {

namespace detail {
struct Noyau;
}

// True when another window than `label` has its top-left corner at `place`.
bool place_prise(const Application& a, const std::string& label, Position place);

class PluginEtatFenetres final : public Plugin {
public:
    // `fichier`: empty for ".window-state.json" in the application's data folder (named
    // after the identifier).
    PluginEtatFenetres(std::vector<std::string> exclues, std::filesystem::path fichier = {},
                       std::chrono::milliseconds attente = std::chrono::milliseconds(500));
    ~PluginEtatFenetres() override;

    std::string nom() const override { return "window-state"; }
    std::expected<void, std::string> initialiser(Application& a) override;
    void fenetre_creee(const Fenetre& f) override;
    void evenement_fenetre(Application& a, const EvenementFenetre& e) override;
    void avant_sortie(Application& a) override;

    const std::filesystem::path& fichier() const { return fichier_; }

    // The saved place of the label, when it lies on one of the screens and is not taken
    // by another window.
    std::optional<Position> place_retenue(const Application& a, const std::string& label);

private:
    bool exclue(const std::string& label) const;
    void retenir(const Fenetre& f);
    void enregistrer();
    // Saves once no move nor resize came for `attente_`.
    void enregistrer_bientot();
    void attendre_pour_enregistrer();

    std::vector<std::string> exclues_;
    std::filesystem::path fichier_;
    std::mutex m_;
    std::map<std::string, EtatFenetre> etats_;
    std::chrono::milliseconds attente_;
    std::weak_ptr<detail::Noyau> noyau_;
    std::mutex m_ecriture_;
    std::mutex m_echeance_;
    std::condition_variable cv_echeance_;
    std::optional<std::chrono::steady_clock::time_point> echeance_;
    bool arret_ = false;
    std::thread enregistreur_;
};

} // namespace zizuze::cadre
