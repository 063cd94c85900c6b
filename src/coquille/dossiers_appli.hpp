// The application's own folders, the opt-in diagnostic log and the quarantine mark.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::coquille {

// Extended attribute that marks files that came from the network (what Linux browsers set).
inline constexpr const char* ATTRIBUT_QUARANTAINE = "user.xdg.origin.url";
inline constexpr const char* NOM_JOURNAL_DIAGNOSTIC = "controle-diag.log";
inline constexpr std::uintmax_t JOURNAL_DIAGNOSTIC_MAX = 262144;

// "zizuze" in the user's data folder; none when HOME is unset, empty or not valid text.
// The folder is not created.
std::optional<std::filesystem::path> dossier_appli();

// "com.brenza.desktop" in the same data folder: the framework's application data
// ("barre-theme.txt", "maj-auto.txt", "notes-a-part.json", "dernier-dossier.txt").
std::optional<std::filesystem::path> dossier_donnees_cadre();

// "brenza-documents" in the private temporary folder (0700, owner checked, never a link),
// created when missing. Scratch space emptied at every start.
std::expected<std::filesystem::path, std::string> dossier_documents();

// "zizuze-secours" (backups before overwriting) in the private temporary folder, created
// when missing like dossier_documents().
std::expected<std::filesystem::path, std::string> dossier_de_secours();

// True when a regular file "diagnostic" exists in the folder.
bool diagnostic_actif(const std::filesystem::path& dossier);

// Appends "[seconds] message" to controle-diag.log while the switch is on. Never fails,
// takes no lock; the log starts again once it is past 256 KiB.
void journal_diagnostic(std::string_view message);

// Marks a file as downloaded; failures are ignored.
void poser_quarantaine(const std::filesystem::path& chemin);

// Removes the mark; failures other than a missing mark go to the standard error stream.
void retirer_quarantaine(const std::filesystem::path& chemin);

} // namespace zizuze::coquille
