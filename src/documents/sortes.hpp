// Document windows by label: their kind, the ones open, the windows with unsaved work, the
// messaging state announced to their pages, and where this module keeps its files.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/application.hpp"

namespace zizuze::documents {

struct DescriptionSorte; // documents/sortes/descriptions.hpp

// The registered kind whose labels the label is one of ("pdf-" alone is a PDF window); none
// for the other windows.
const DescriptionSorte* sorte_de_document(std::string_view label);
// Its identifier ("pdf", "archive", "note"...); empty for none.
std::string_view nom_de_sorte(const DescriptionSorte* sorte);
// The kind a stored "genre" names, among the kinds that come back at start; none otherwise.
const DescriptionSorte* sorte_du_genre(std::string_view genre);

// The caller's kind, or "réservé aux documents à part".
std::expected<const DescriptionSorte*, std::string> sorte_document_exigee(std::string_view label);

// A window of a kind whose hidden windows count as closed (the side notes), gone, hidden, or
// of unknown visibility.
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
