// Test support: the windows a real program shows under Xvfb, as the X tools see them.
#pragma once

#include <filesystem>
#include <functional>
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

// The share of a window's pixels, in a screenshot of the whole screen, for which `retenu` holds
// on their red, green and blue (each from 0 to 1); 0 when the picture cannot be read. convert
// hands the window's area over as raw 8-bit RGB and the pixels are counted here (an -fx
// expression evaluated by convert for each pixel takes seconds of processor per call).
double part_pixels(const std::filesystem::path& ecran, const FenetreX& f,
                   const std::function<bool(double r, double g, double b)>& retenu);

} // namespace zizuze::test
