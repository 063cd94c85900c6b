// Test support: the windows a real program shows under Xvfb, as the X tools see them.
#pragma once

#include <string>
#include <vector>

namespace zizuze::test {

struct FenetreX {
    std::string id;
    std::string nom;
    int x = 0, y = 0, largeur = 0, hauteur = 0;
};

// The top-level windows that are mapped and viewable, with their place on screen (no window
// manager runs: top-level windows are the root's children).
std::vector<FenetreX> fenetres_visibles();

// "id \"name\"" a line, for failure messages.
std::string noms_fenetres(const std::vector<FenetreX>& fenetres);

} // namespace zizuze::test
