#include "mini/etat.hpp"

#include <algorithm>

namespace zizuze::mini {


MiniFenetres mini_copie_etat(const cadre::Application& appli)
{
    if (auto e = appli.etat<EtatMini>())
        return *e->fenetres.verrouiller();
    return {};
}

void mini_menu_cocher(const cadre::Application& appli, std::string_view sorte, bool coche)
{
    auto e = appli.etat<EtatMini>();
    if (!e)
        return;
    std::optional<std::string> id;
    {
        auto g = e->entrees_menu.verrouiller();
        for (const auto& [s, element] : *g)
            if (s == sorte) {
                id = element;
                break;
            }
    }
    if (id)
        (void)appli.regler_element(*id, [coche](cadre::ElementMenu& m) { m.coche = coche; });
}

void mini_oublier(const cadre::Application& appli, std::string_view sorte)
{
    if (auto e = appli.etat<EtatMini>()) {
        auto g = e->fenetres.verrouiller();
        std::erase(g->ouvertes, std::string(sorte));
        mini_sauver(*g);
    }
    mini_menu_cocher(appli, sorte, false);
}

void mini_installer(const cadre::Application& appli, std::vector<std::pair<std::string, std::string>> entrees,
                    std::string case_premier_plan)
{
    MiniFenetres m = mini_charger_etat();
    for (const auto& [sorte, id] : entrees) {
        bool ouverte = std::find(m.ouvertes.begin(), m.ouvertes.end(), sorte) != m.ouvertes.end();
        (void)appli.regler_element(id, [ouverte](cadre::ElementMenu& e) { e.coche = ouverte; });
    }
    (void)appli.regler_element(case_premier_plan, [&](cadre::ElementMenu& e) { e.coche = m.premier_plan; });
    (void)appli.gerer<EtatMini>();
    auto e = appli.etat<EtatMini>();
    *e->fenetres.verrouiller() = std::move(m);
    *e->entrees_menu.verrouiller() = std::move(entrees);
    *e->case_premier_plan.verrouiller() = std::move(case_premier_plan);
}

} // namespace zizuze::mini
