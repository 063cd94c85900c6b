// Guards of the commands reserved to one window.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "cadre/aiguillage.hpp"

namespace zizuze::appli {

// Succeeds only for the label "main" exactly.
inline std::expected<void, std::string> exiger_principale(std::string_view label)
{
    if (label == "main")
        return {};
    return std::unexpected("réservé à la fenêtre principale");
}

// Side document windows by label (the document windows' kinds): a bare prefix is enough,
// "musique" is exact, a side note needs a valid note identifier.
std::expected<void, std::string> exiger_document_a_part(std::string_view label);

// The calling window once it is the main one (a window gone gives the framework's error first).
std::expected<cadre::Fenetre, std::string> fenetre_principale(const cadre::Extraction& x);

// The state T for a caller whose window label passes the guard (the label alone: the window
// itself may be gone by then).
template <class T, class Garde>
std::expected<std::shared_ptr<T>, std::string> etat_garde(const cadre::Extraction& x, Garde&& garde)
{
    if (auto g = std::forward<Garde>(garde)(x.requete().fenetre); !g)
        return std::unexpected(g.error());
    return x.etat<T>();
}

} // namespace zizuze::appli
