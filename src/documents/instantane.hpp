// The record of one document window (kind, file or site address, position, place), the
// window place and how a stored one is applied again, and the document title of a window.
// "documents-ouverts.json" is made of these records.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "cadre/application.hpp"
#include "documents/sortes.hpp"

namespace zizuze::documents {

// { x, y, l, h, max } of the window, or none when its position or size cannot be read.
std::optional<nlohmann::json> place_de_fenetre(const cadre::Fenetre& fenetre);

// Applies a stored place to an open window; nothing when the window is gone or the place
// lies off every display.
void place_appliquer(const cadre::Application& appli, const std::string& label, const nlohmann::json& place);

// Whether the rectangle overlaps a display by at least 80 × 40 (what place_appliquer
// requires before it moves a window).
bool place_sur_un_ecran(const std::vector<cadre::Ecran>& ecrans, double x, double y, double l, double h);

// A window title without the product word, cleaned; "ZIZUZE" when nothing is left.
std::string titre_de_document(std::string_view titre);

// The record of the window, or none when it should not come back (a kind's own part:
// DescriptionSorte::fiche).
std::optional<nlohmann::json> fiche_de_document(const cadre::Application& appli, const std::string& label,
                                                const DescriptionSorte* sorte,
                                                const std::optional<nlohmann::json>& position);

// Form-decoded query parameters of an address; a name given twice keeps its last value.
std::map<std::string, std::string> parametres_d_adresse(const std::string& adresse);

// "visible", "rangee" or "fermee": the main window as the snapshot records it.
std::string etat_messagerie(const cadre::Application& appli);

void effacer_documents_ouverts();

} // namespace zizuze::documents
