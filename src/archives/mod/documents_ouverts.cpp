#include "archives/mod/documents_ouverts.hpp"

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "archives/etat.hpp"
#include "archives/mod/fenetres.hpp"
#include "archives/mod/ouverture.hpp"
#include "archives/mod/taches.hpp"
#include "fichiers/gardes.hpp"

namespace zizuze::archives {

namespace {

bool fiche_archives(const cadre::Application& appli, const cadre::Fenetre&, const std::string& cle,
                    nlohmann::json& fiche)
{
    auto chemin = fichier_a_rouvrir(appli, cle);
    if (!chemin)
        return false;
    fiche["chemin"] = fichiers::texte_de_chemin(*chemin);
    return true;
}

std::expected<std::string, std::string> rouvrir_archives(const cadre::Application& appli, const nlohmann::json& fiche,
                                                         const std::string&)
{
    return archives_ouvrir_fichier(appli, fiche.value("chemin", std::string()), false, std::nullopt);
}

constexpr documents::DescriptionSorte DESCRIPTION{
    // Its windows keep an update waiting and close with the session.
    .labels = {.sorte = "archive", .prefixe = PREFIXE_FENETRE, .travail = true, .fin_de_session = true},
    .fiche = fiche_archives,
    .rouvre_avec_chemin = true,
    .rouvrir = rouvrir_archives,
    .occupee = archive_occupee,
};

} // namespace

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

const documents::DescriptionSorte& description_archives()
{
    return DESCRIPTION;
}

} // namespace zizuze::archives
