// A command's caller checked by a guard on its window label (the application's rules:
// "main" only, the side document windows...), before its window or a state is handed over.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

#include "cadre/aiguillage.hpp"

namespace zizuze::cadre {

// The calling window once its label passes the guard (a window gone gives the framework's
// error first).
template <class Garde>
std::expected<Fenetre, std::string> fenetre_gardee(const Extraction& x, Garde&& garde)
{
    auto fenetre = x.fenetre();
    if (!fenetre)
        return std::unexpected(fenetre.error());
    if (auto g = std::forward<Garde>(garde)(fenetre->label()); !g)
        return std::unexpected(g.error());
    return fenetre;
}

// The state T for a caller whose window label passes the guard (the label alone: the window
// itself may be gone by then).
template <class T, class Garde>
std::expected<std::shared_ptr<T>, std::string> etat_garde(const Extraction& x, Garde&& garde)
{
    if (auto g = std::forward<Garde>(garde)(x.requete().fenetre); !g)
        return std::unexpected(g.error());
    return x.etat<T>();
}

} // namespace zizuze::cadre
