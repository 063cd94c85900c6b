// Loading the PC folders on first use (seeding the user's own folders once), writing them
// back, and the one way every command reaches them.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>

#include "dossiers_pc/etat.hpp"

namespace zizuze::dossiers_pc {

inline constexpr const char* NOM_FICHIER = "mes_fichiers_dossiers_pc.json";

// The settings from `dossier_appli`, the known folders from the user's folders. A first load
// adds Documents, Downloads and Desktop (those that pass the folder check), all inactive: the
// page sees none until the user turns one on. The file is written back on every load; the
// load fails with the writer's text.
std::expected<DonneesDossiersPc, std::string> charger_dossiers_pc(const std::filesystem::path& dossier_appli);

// Whole-file write (temporary file and rename, data folder created); the system's text or
// the writer's.
std::expected<void, std::string> ecrire_reglages_dossiers_pc(const DonneesDossiersPc& d);

// "dossier de l'appli introuvable : ..." when the data folder is unknown.
std::expected<DonneesDossiersPc, std::string> charger_depuis_dossier_appli();

// Locks the state ("verrou" when a holder failed), loads it when needed (a failed load
// leaves it unloaded), runs the action on the loaded data and unlocks.
template <class F>
auto avec_donnees_dossiers_pc(EtatDossiersPc& etat, F&& action)
    -> std::expected<typename std::invoke_result_t<F, DonneesDossiersPc&>::value_type, std::string>
{
    auto g = etat.donnees.verrouiller();
    if (g.empoisonne())
        return std::unexpected("verrou");
    if (!*g) {
        auto d = charger_depuis_dossier_appli();
        if (!d)
            return std::unexpected(std::move(d.error()));
        *g = std::move(*d);
    }
    return std::forward<F>(action)(**g);
}

} // namespace zizuze::dossiers_pc
