// Files that pages produce, stored on the PC: any allowed kind under a name confirmed in a
// save dialog, a PDF saved as a new file (with a token for it), a PDF written back over the
// file behind its token. Every write goes through copie_de_secours.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cadre/ipc.hpp"

namespace zizuze::fichiers {

inline constexpr std::uint64_t TAILLE_MAX_ENREGISTRE = 104857600; // 100 MiB

// "taille refusée" outside 1 to 100 MiB; "le contenu n'est pas un PDF" without "%PDF-"
// in the first 1024 bytes.
std::expected<void, std::string> verifier_contenu_pdf(std::span<const std::uint8_t> octets);

// The name a PDF is proposed under: the decoded header (else "document.pdf"), filtered,
// ".pdf" added unless it ends so (any case).
std::string nom_pdf_propose(const std::optional<std::string>& entete_nom);

// Asynchronous commands (request body: the bytes; headers "x-brenza-nom", "x-zizuze-jeton",
// "x-zizuze-rattacher").
void enregistrer_fichier_sous(cadre::Appel& appel);
void enregistrer_pdf_sous(cadre::Appel& appel);
void ecrire_pdf_ouvert(cadre::Appel& appel);

// A PDF saved as a new file because its own could not be written in place, when the page
// asks for it ("x-zizuze-rattacher: 1"): the PDF windows, which build on this module, bind
// the window to the new file. Set once at start-up by the program; required
// (cadre/interfaces.hpp).
using RattacherPdf =
    std::function<void(const cadre::Application& appli, std::string_view label, const std::filesystem::path& chemin)>;
void installer_rattachement_pdf(RattacherPdf rattacher);

} // namespace zizuze::fichiers
