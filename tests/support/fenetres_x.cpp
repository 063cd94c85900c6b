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

} // namespace zizuze::test
