// What every archive command shares: the guard on the caller's window label, the task
// lookup, the failure texts ("code:detail"), the worker request base and the work folders.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "archives/etat.hpp"

namespace zizuze::archives {

inline constexpr std::string_view PREFIXE_FENETRE = "archives-";

// The window key after "archives-" (may be empty); else "es:réservé aux fenêtres Archives".
std::expected<std::string, std::string> garde_fenetre_archives(std::string_view label);

// The task `id` of the caller's window: "es:tâche inconnue", "es:tâche d'une autre fenêtre"
// (also when the task's lock was left poisoned), or the lock error of `taches`.
std::expected<std::shared_ptr<TacheArchives>, std::string>
tache_de_fenetre(Archives& archives, std::string_view label, const std::string& id);

// "es:" and the text of a lock left poisoned by a thread that failed while holding it.
std::string erreur_verrou();
inline constexpr std::string_view TEXTE_VERROU_EMPOISONNE = "verrou empoisonné : un fil a échoué en le tenant";

// {"chemin", "mdp" (null when none), "op"}; callers add their own keys.
nlohmann::json requete_travail(std::string_view op, const std::filesystem::path& chemin,
                               const std::optional<std::string>& mdp);

// The last component as text (invalid UTF-8 replaced), or "".
std::string nom_de_fichier(const std::filesystem::path& chemin);

// "archives/<nom>" in the application cache folder ("com.brenza.desktop"), or in
// "zizuze" of the system's temporary folder without one. Not created.
std::filesystem::path dossier_travail_archives(std::string_view nom);

// "archives.json" in the application data folder ("com.brenza.desktop").
std::optional<std::filesystem::path> chemin_archives_json();

} // namespace zizuze::archives
