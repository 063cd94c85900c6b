// Document windows by label: their kind, the ones open, the windows with unsaved work, the
// messaging state announced to their pages, and where this module keeps its files.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/application.hpp"

namespace zizuze::documents {

enum class SorteDocument : std::uint8_t {
    pdf = 0,
    office = 1,
    texte = 2,
    image = 3,
    video = 4,
    archive = 5,
    musique = 6,
    note = 7,
    aucune = 255,
};

// From the label alone; a bare prefix is enough ("pdf-" is a PDF window).
SorteDocument sorte_de_document(std::string_view label);
// "pdf", "office", "texte", "image", "video", "archive", "musique", "note"; empty for none.
std::string_view nom_de_sorte(SorteDocument sorte);
// The kind a stored "genre" names (the seven reopenable kinds); none otherwise.
std::optional<SorteDocument> sorte_du_genre(std::string_view genre);
// The label prefix of the file kinds ("pdf-", ..., "archives-"); empty for the others.
std::string_view prefixe_de_sorte(SorteDocument sorte);

// The caller's kind, or "réservé aux documents à part".
std::expected<SorteDocument, std::string> sorte_document_exigee(std::string_view label);

// A side note whose window is gone, hidden, or of unknown visibility.
bool note_fermee_ou_cachee(const cadre::Application& appli, std::string_view label);
// Open document windows (hidden side notes left out), in byte order of their labels.
std::vector<std::string> fenetres_de_documents(const cadre::Application& appli);

void travail_en_cours_regler(const cadre::Application& appli, const std::string& label, bool actif);
bool travail_en_cours_contient(const cadre::Application& appli, const std::string& label);

// Tells every document page whether the messaging window is open.
void messagerie_annoncer(const cadre::Application& appli);

// The file in the framework's application data folder; none without a home folder.
std::optional<std::filesystem::path> chemin_donnees_documents(std::string_view nom);

inline constexpr const char* NOM_DOCUMENTS_OUVERTS = "documents-ouverts.json";
inline constexpr const char* NOM_CHOIX_QUITTER = "quitter-choix.txt";

} // namespace zizuze::documents
