// The settings file "ecrans.json": first load, whole save, shared-folder names, and the
// tokens and keys the settings carry.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecrans/ecrans.hpp"

namespace zizuze::ecrans {

// The application's data folder ("com.brenza.desktop" in the XDG data folder).
std::optional<std::filesystem::path> dossier_donnees_ecrans();

// "ecrans.json" in the data folder; none when the data folder is unknown.
std::optional<std::filesystem::path> chemin_reglages_ecrans();

// Reads "ecrans.json" then "ecrans-certificat.json" the first time; never fails.
void charger_reglages_ecrans(DonneesEcrans& donnees);

std::expected<void, std::string> enregistrer_reglages_ecrans(const DonneesEcrans& donnees);

// The compact JSON text of the settings (all twelve keys, byte order).
std::string reglages_en_json(const ReglagesEcrans& reglages);
// The settings read from a parsed JSON value by the file's rules.
ReglagesEcrans reglages_depuis_json(const void* valeur_json);

std::string nom_affiche_dossier(std::string_view texte);
std::string nom_unique_dossier(std::string_view voulu, const std::vector<std::string>& pris);
bool ecrans_absent_de_liste(const std::vector<std::string>& noms, std::string_view nom);
std::filesystem::path chemin_canonique_ou_tel(const std::filesystem::path& chemin);

std::optional<std::array<std::uint8_t, 32>> cle_stockee(std::string_view texte);
std::expected<std::string, std::string> jeton_base64url(std::size_t octets);
std::expected<void, std::string> nouveaux_jetons_ecrans(DonneesEcrans& donnees);
std::expected<void, std::string> completer_cles_ecrans(DonneesEcrans& donnees);
std::expected<std::array<std::uint8_t, 32>, std::string> cle_musique(DonneesEcrans& donnees);

bool installation_valide(std::string_view texte);

} // namespace zizuze::ecrans
