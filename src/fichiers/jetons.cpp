#include "fichiers/jetons.hpp"

#include "coquille/systeme.hpp"
#include "fichiers/etat.hpp"

namespace zizuze::fichiers {

std::string fichiers_donner_jeton(const cadre::Application& appli, const std::filesystem::path& chemin,
                                  std::string_view proprietaire)
{
    std::string jeton = coquille::jeton_hasard();
    if (auto j = appli.etat<Jetons>()) {
        auto g = j->table.verrouiller();
        if (!g.empoisonne())
            (*g)[jeton] = EntreeJeton{chemin, std::string(proprietaire)};
    }
    return jeton;
}

std::optional<std::filesystem::path> fichiers_chemin_du_jeton(const cadre::Application& appli,
                                                              std::string_view jeton, std::string_view label)
{
    auto j = appli.etat<Jetons>();
    if (!j)
        return std::nullopt;
    auto g = j->table.verrouiller();
    if (g.empoisonne())
        return std::nullopt;
    auto it = g->find(std::string(jeton));
    if (it == g->end() || it->second.proprietaire != label)
        return std::nullopt;
    return it->second.chemin;
}

void fichiers_oublier_jetons(const cadre::Application& appli, std::string_view proprietaire)
{
    auto j = appli.etat<Jetons>();
    if (!j)
        return;
    auto g = j->table.verrouiller();
    if (g.empoisonne())
        return;
    std::erase_if(*g, [&](const auto& e) { return e.second.proprietaire == proprietaire; });
}

} // namespace zizuze::fichiers
