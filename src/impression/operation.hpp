// PDF bytes printed over the window whose page sent them: GTK's print operation, each page
// drawn by poppler, shrunk to the paper but never enlarged, turned when its orientation
// differs from the paper's.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::impression {

struct DemandeImpression {
    std::string fenetre; // label of the window whose page asked
    std::vector<std::uint8_t> octets;
    std::string titre;
    // Set: the job is written as a PDF to this file, without a dialog (the tests' way to
    // see what GTK prints). Unset: the print dialog opens over the window.
    std::optional<std::filesystem::path> vers_fichier;
};

// Main thread only. Success once the dialog is up (or the file written); the user's later
// choice is not reported. Errors: "fenêtre introuvable", "PDF illisible : …",
// "réglages d'impression indisponibles", "impression refusée : …" or GTK's own text.
std::expected<void, std::string> imprimer_pdf_fenetre(const DemandeImpression& demande);

} // namespace zizuze::impression
