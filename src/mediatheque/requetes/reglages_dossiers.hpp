// The settings of the library folders: children's and family folders, per-title permission
// for children and per-episode natures, from the IPC commands and from phones.
#pragma once

#include "mediatheque/enregistrements/etat.hpp"
#include "mediatheque/requetes/reponse_telephone.hpp"

#include <expected>
#include <string>

namespace zizuze::mediatheque {

inline constexpr std::size_t CHOIX_ENREGISTRES_MAX = 20000;

// A whole library folder becomes a children's folder (saved, then the catalogue rebuilt).
std::expected<void, std::string> reglage_ajouter_dossier(ContexteMediatheque& contexte, const std::string& nom,
                                                         const std::string& nom_pc);
// A library folder and everything below it leave the family and children lists (saved).
std::expected<void, std::string> reglage_retirer_dossier(ContexteMediatheque& contexte, const std::string& nom);

// {"aTrier", "auto", "dossiers": [{"chemin", "enfants", "famille", "titres"}], "nouveaux"}.
nlohmann::json telephone_dossiers_json(ContexteMediatheque& contexte);

// {"generation", "ok"} or a refusal.
ReponseTelephone telephone_regler_enfants(ContexteMediatheque& contexte, const nlohmann::json& corps,
                                          bool telephone_proprietaire, const std::string& nom_pc);
ReponseTelephone telephone_regler_nature(ContexteMediatheque& contexte, const nlohmann::json& corps,
                                         const std::string& nom_pc);

} // namespace zizuze::mediatheque
