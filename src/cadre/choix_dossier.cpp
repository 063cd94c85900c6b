#include "cadre/choix_dossier.hpp"

#include <utility>

#include "cadre/aiguillage.hpp"

namespace zizuze::cadre {

std::expected<std::optional<std::string>, std::string>
choisir_dossier(const Application& appli, std::string fenetre, std::string dossier_depart)
{
    DemandeDialogue d;
    d.sorte = DemandeDialogue::Sorte::ouvrir;
    d.dossiers = true;
    d.fenetre = std::move(fenetre);
    d.dossier_depart = std::move(dossier_depart);
    auto choix = attendre_bloquant(appli, [appli, d = std::move(d)] { return appli.dialogue_bloquant(d); });
    if (!choix)
        return std::unexpected(std::move(choix.error()));
    if (!choix->accepte || choix->chemins.empty())
        return std::optional<std::string>();
    return std::optional<std::string>(std::move(choix->chemins.front()));
}

} // namespace zizuze::cadre
