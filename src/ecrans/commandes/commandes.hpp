// The main window's commands that manage the local server: its status view and switches,
// the ticket key, new keys, the receiving folder, and the shared folders chosen in the
// native folder dialog.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cadre/ipc.hpp"
#include "ecrans/ecrans.hpp"

namespace zizuze::ecrans {

// ---- status view ----
// The view the page draws from (tokens included: it answers the main window only and is
// never logged).
nlohmann::json vue_etat_ecrans(DonneesEcrans& donnees);
// The PC's private IPv4 addresses, by the routes the system picks (no datagram sent).
std::vector<std::string> adresses_privees();

// ---- shared folders ----
// Nothing when the candidate may join the list, else "trop_de_dossiers", "introuvable",
// "deja_partage" or "imbrique". `remplace`: position of the folder being replaced.
std::optional<std::string> verifier_dossier_partage(const std::vector<DossierEcrans>& dossiers,
                                                    const std::filesystem::path& candidat,
                                                    std::optional<std::size_t> remplace);
// Appends a folder for the path (receiving when it is the first); gives its name.
std::string ajouter_dossier_ecrans(DonneesEcrans& donnees, const std::filesystem::path& chemin);
// The native folder dialog, run on the blocking pool and awaited: the chosen folder,
// nothing when cancelled, or an error text.
std::expected<std::optional<std::filesystem::path>, std::string>
choisir_dossier_dialogue(const cadre::Application& appli, const std::string& fenetre,
                         const std::optional<std::filesystem::path>& depart);

// ---- IPC commands (window "main" only) ----
void ecrans_etat(cadre::Appel& appel);
void ecrans_regler(cadre::Appel& appel);
void ecrans_cle_billets(cadre::Appel& appel);
void ecrans_nouvelles_cles(cadre::Appel& appel);
void ecrans_recevoir_ici(cadre::Appel& appel);
void ecrans_ajouter_dossier(cadre::Appel& appel);
void ecrans_choisir_dossier(cadre::Appel& appel);
void ecrans_retirer_dossier(cadre::Appel& appel);

} // namespace zizuze::ecrans
