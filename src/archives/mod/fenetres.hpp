// What every archive command shares: the guard on the caller's window label, the task
// lookup, the failure texts ("code:detail"), the worker request base and the work folders.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The caller's archive: "aucune-archive:" without an entry or without an archive.
struct ArchiveDeFenetre {
    std::filesystem::path chemin;
    bool recu = false;
    std::shared_ptr<Analyse> analyse;
};
std::expected<ArchiveDeFenetre, std::string> archive_de_fenetre(Archives& archives, std::string_view label);

// A copy of the caller's sources; none without an entry.
std::expected<std::vector<std::filesystem::path>, std::string> sources_de_fenetre(Archives& archives,
                                                                                  std::string_view label);

// [{"dossier", "nom", "taille"}] in list order (links followed; unreadable: false and 0).
nlohmann::json vue_sources(const std::vector<std::filesystem::path>& sources);

std::string erreur_es(std::string_view texte);

// A JSON integer that is not negative.
std::optional<std::uint64_t> entier_positif(const nlohmann::json& v);

// A member of the page's options; null when absent or when the options are not an object.
nlohmann::json membre_options(const nlohmann::json& options, const char* cle);
// "<code>:rien à glisser".
std::string erreur_rien_a_glisser(std::string_view code);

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
// The work folder where running extractions keep their records.
inline constexpr std::string_view DOSSIER_EXTRACTIONS = "extractions";

// "archives.json" in the application data folder ("com.brenza.desktop").
std::optional<std::filesystem::path> chemin_archives_json();

} // namespace zizuze::archives
