#include "archives/mod/documents_ouverts.hpp"

#include <memory>
#include <vector>

#include "archives/etat.hpp"
#include "archives/mod/taches.hpp"

namespace zizuze::archives {

std::optional<std::filesystem::path> fichier_a_rouvrir(const cadre::Application& appli, const std::string& cle)
{
    // Only an archive opened on a file comes back, not a copy of bytes a page sent.
    auto a = appli.etat<Archives>();
    if (!a)
        return std::nullopt;
    auto g = a->fenetres.verrouiller();
    if (g.empoisonne())
        return std::nullopt;
    auto it = g->find(cle);
    if (it == g->end() || !it->second.chemin || it->second.recu)
        return std::nullopt;
    return *it->second.chemin;
}

bool archive_occupee(const cadre::Application& appli, const std::string& cle)
{
    auto a = appli.etat<Archives>();
    if (!a)
        return false;
    std::vector<std::shared_ptr<TacheArchives>> taches;
    {
        auto g = a->taches.verrouiller();
        for (const auto& [id, t] : *g)
            taches.push_back(t);
    }
    for (const auto& t : taches) {
        auto c = t->champs.verrouiller();
        if (c->fenetre == cle && (c->etat == "en-cours" || c->etat == "pause"))
            return true;
    }
    return false;
}

} // namespace zizuze::archives
