// PDF windows: the site's PDF editor for a file of this computer ("f="), a draft of the
// site ("brouillon=") or documents of the account ("r="); reading a local PDF, opening the
// PDFs handed to the program, and the window commands.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/application.hpp"
#include "cadre/ipc.hpp"
#include "fichiers/emballage.hpp"

namespace zizuze::pdf {

inline constexpr std::uint64_t TAILLE_MAX_PDF = 104857600;

// 1 to 64 ASCII letters, digits or "-".
bool id_court_valide(std::string_view texte);

// The whole PDF: a regular file of 1 byte to 100 MiB with "%PDF-" in its first 1024 bytes.
std::expected<std::vector<std::uint8_t>, std::string> pdf_lire_fichier(const std::filesystem::path& chemin);

// The page's query: "f=<id>" (a token gave a file), else "brouillon=...", else "r=...",
// then "&outil=...".
std::expected<std::string, std::string> pdf_requete(std::string_view id, bool jeton,
                                                    const std::optional<std::string>& ids,
                                                    const std::optional<std::string>& brouillon,
                                                    const std::optional<std::string>& outil);

// Checks the PDF, binds it (a window already showing the same file is reused) and opens its
// window with the folder mark and `suffixe` in the query; answers the label.
std::expected<std::string, std::string> pdf_ouvrir_pour_fichier(const cadre::Application& appli,
                                                                const std::filesystem::path& chemin,
                                                                const std::string& suffixe);

std::vector<std::string> pdf_fichiers_des_arguments(const std::vector<std::string>& arguments,
                                                    std::string_view dossier);
std::uint32_t pdf_ouvrir_fichiers(const cadre::Application& appli, const std::vector<std::string>& arguments,
                                  std::string_view dossier);

// A PDF window saved its document under another name: bound to it, retitled.
void pdf_rattacher_fichier(const cadre::Application& appli, std::string_view label,
                           const std::filesystem::path& chemin);

// The launch opener and the reopening after an update.
void installer_pdf();

// The documents handed to the program for the PDF page, all taken at once: the application
// hands over the reader of its queue at start. Required (cadre/interfaces.hpp).
using PrendreOuverts = std::vector<fichiers::FichierEmballe> (*)(const cadre::Application& appli);
void installer_pdf_ouverts(PrendreOuverts prendre);

void pdf_ouvrir_fenetre(cadre::Appel& appel); // { id, titre, ids?, brouillon?, outil?, jeton? }
void pdf_fermer(cadre::Appel& appel);
void pdf_prendre_fichier_pc(cadre::Appel& appel);
void prendre_pdf_ouvert(cadre::Appel& appel);

} // namespace zizuze::pdf
