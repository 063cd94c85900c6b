// Test support: the X screen as a user of a desktop meets it, under a real window manager
// (openbox, metacity) or none: the windows seen and their stacking, clicks and keys as the
// server gets them, and the colour of a pixel on screen.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/environnement.hpp"
#include "support/lancement.hpp"

namespace zizuze::test {

// The window manager named by its check window on the root, once it is up.
bool gestionnaire_pret(const std::string& nom);

// One window manager for one case, ended with it; "" for none.
struct Gestionnaire {
    std::string nom;
    DossierTemporaire dossier;
    std::optional<Lancement> wm;
    explicit Gestionnaire(std::string nom);
    ~Gestionnaire();
    Gestionnaire(const Gestionnaire&) = delete;
    Gestionnaire& operator=(const Gestionnaire&) = delete;
    // Up and named on the root (at once without one).
    bool pret(std::chrono::milliseconds delai = std::chrono::seconds(20)) const;
    std::string journal() const { return wm ? wm->journal() : std::string(); }
};

struct FenetreVue {
    unsigned long id = 0;
    unsigned long sommet = 0; // its ancestor among the root's children
    std::string nom;
    int x = 0, y = 0, l = 0, h = 0;
};

// Every viewable window with its place on screen, the root's children bottom to top.
std::vector<FenetreVue> fenetres_vues();
std::optional<FenetreVue> fenetre_de_taille(int l, int h, const std::string& nom = {});
std::optional<FenetreVue> fenetre_nommee(const std::string& nom);

// Stacking order of two of the root's children: true when a lies above b.
bool au_dessus(unsigned long a, unsigned long b);

// The place of a client window (chosen by its name) in the window manager's stacking list,
// bottom first; none when it is not listed.
std::optional<std::size_t> position_empilement_si(const std::function<bool(const std::string&)>& choisir);
std::optional<std::size_t> position_empilement(const std::string& nom);
// The title of the window the window manager gave the keyboard focus (_NET_ACTIVE_WINDOW).
std::string titre_actif();

// A user's click, as the X server gets it.
void cliquer(int x, int y);
// Keys pressed and released one after the other (keysym names: "Tab", "space").
void taper(const std::vector<std::string>& touches);
// Ctrl+S in a window, as a user saves: the window raised and given the keyboard focus first.
bool ctrl_s(unsigned long fenetre);

struct Couleur {
    int r = 0, g = 0, b = 0;
    bool operator==(const Couleur&) const = default;
};
// The pixel the user sees there (the screen as a screenshot takes it).
std::optional<Couleur> couleur_ecran(int x, int y);
// The root window's own colour, where no window lies (as a desktop background would be).
void peindre_racine(const Couleur& c);
// Within `ecart` on each of red, green and blue.
bool proche(const Couleur& a, const Couleur& b, int ecart = 8);
std::string texte(const std::optional<Couleur>& c);

} // namespace zizuze::test
