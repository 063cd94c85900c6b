#include "impression/menu.hpp"

#include <fmt/format.h>

namespace zizuze::impression {

void menu_imprimer(cadre::Application& appli, const std::string& id)
{
    if (id != ID_MENU_IMPRIMER)
        return;
    std::optional<cadre::Fenetre> cible;
    for (const auto& label : appli.fenetres()) {
        auto f = appli.fenetre(label);
        if (!f)
            continue;
        // A window whose answer is an error is passed over.
        if (auto focus = f->a_le_focus(); focus && *focus) {
            cible = std::move(f);
            break;
        }
    }
    if (!cible)
        cible = appli.fenetre("main");
    if (!cible)
        return;
    if (auto r = cible->evaluer(SCRIPT_IMPRIMER); !r)
        fmt::print(stderr, "impression : demande non remise à la page : {}\n", r.error());
}

} // namespace zizuze::impression
