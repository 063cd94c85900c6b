#include "support/fenetres_x.hpp"

#include <cstdlib>
#include <sstream>

#include "support/environnement.hpp"

namespace zizuze::test {

namespace {

int valeur(const std::string& texte, const std::string& cle)
{
    auto p = texte.find(cle);
    return p == std::string::npos ? -1 : std::atoi(texte.c_str() + p + cle.size());
}

} // namespace

std::vector<FenetreX> fenetres_visibles()
{
    std::vector<FenetreX> r;
    std::istringstream lignes(executer({"xwininfo", "-root", "-children"}).sortie);
    std::string ligne;
    while (std::getline(lignes, ligne)) {
        auto debut = ligne.find_first_not_of(' ');
        if (debut == std::string::npos || ligne.compare(debut, 2, "0x") != 0)
            continue;
        FenetreX f;
        f.id = ligne.substr(debut, ligne.find(' ', debut) - debut);
        if (auto g = ligne.find('"'); g != std::string::npos)
            f.nom = ligne.substr(g + 1, ligne.find('"', g + 1) - g - 1);
        auto details = executer({"xwininfo", "-id", f.id}).sortie;
        if (details.find("Map State: IsViewable") == std::string::npos)
            continue;
        f.x = valeur(details, "Absolute upper-left X:");
        f.y = valeur(details, "Absolute upper-left Y:");
        f.largeur = valeur(details, "Width:");
        f.hauteur = valeur(details, "Height:");
        r.push_back(std::move(f));
    }
    return r;
}

std::string noms_fenetres(const std::vector<FenetreX>& fenetres)
{
    std::string r;
    for (const auto& f : fenetres)
        r += f.id + " \"" + f.nom + "\"\n";
    return r;
}

double part_pixels(const std::filesystem::path& ecran, const FenetreX& f,
                   const std::function<bool(double r, double g, double b)>& retenu)
{
    auto r = executer({"convert", ecran.string(), "-crop",
                       std::to_string(f.largeur) + "x" + std::to_string(f.hauteur) + "+" + std::to_string(f.x) + "+" +
                           std::to_string(f.y),
                       "+repage", "-depth", "8", "rgb:-"});
    const std::size_t pixels = r.sortie.size() / 3;
    if (r.code != 0 || pixels == 0)
        return 0;
    const auto valeur = [&](std::size_t i) { return static_cast<unsigned char>(r.sortie[i]) / 255.0; };
    std::size_t retenus = 0;
    for (std::size_t i = 0; i < pixels; ++i)
        retenus += retenu(valeur(3 * i), valeur(3 * i + 1), valeur(3 * i + 2));
    return static_cast<double>(retenus) / static_cast<double>(pixels);
}

} // namespace zizuze::test
