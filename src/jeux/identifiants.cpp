#include "jeux/identifiants.hpp"

#include "coquille/texte.hpp"

#include <algorithm>

namespace zizuze::jeux {


bool jeu_id_valide(std::string_view jeu)
{
    if (jeu.empty() || jeu.size() > 32 || jeu.front() == '-')
        return false;
    return std::all_of(jeu.begin(), jeu.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

bool requete_jeu_valide(std::string_view requete)
{
    constexpr std::string_view autorises = "-_.=&%~+";
    return requete.size() <= 800 && std::all_of(requete.begin(), requete.end(), [&](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      autorises.find(c) != std::string_view::npos;
           });
}

std::string nettoyer_titre_page(std::string_view titre)
{
    const std::string propre = coquille::caracteres_visibles(titre, 80);
    std::string_view t = coquille::rogner(propre);
    for (std::string_view suffixe : {std::string_view("\u2014 ZIZUZE"), std::string_view("- ZIZUZE")})
        if (t.ends_with(suffixe)) {
            t.remove_suffix(suffixe.size());
            break;
        }
    t = coquille::rogner(t);
    return t == "ZIZUZE" ? std::string() : std::string(t);
}

} // namespace zizuze::jeux
