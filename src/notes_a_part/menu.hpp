// The tray submenu of side notes (the notes the main page listed, the actions new, show
// all, put all away) and what the main page learns of the open notes.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cadre/aiguillage.hpp"
#include "notes_a_part/etat.hpp"
#include "notes_a_part/liste_menu.hpp"
#include "notes_a_part/textes.hpp"

namespace zizuze::notes_a_part {

// Registers the state (loading the file) at the first call; later calls only take the new
// submenu. Then the submenu is rebuilt.
void notes_a_part_installer(const cadre::Application& appli, SousMenuNotes sous_menu);

// The submenu's entries for a list, the open identifiers and the texts.
std::vector<cadre::ElementMenu> entrees_sous_menu(const std::vector<NoteMenu>& notes,
                                                  const std::vector<std::string>& ouvertes,
                                                  const TextesNotes& textes);
void notes_a_part_menu_reconstruire(const cadre::Application& appli);
// The main page learns the open notes ("zizuze:notes-a-part"), then the submenu is rebuilt.
void notes_a_part_annoncer(const cadre::Application& appli);

// Identifiers of the open notes, in order.
std::vector<std::string> ids_ouverts(const cadre::Application& appli);
// Those of the open notes whose window exists and says it is visible.
std::vector<std::string> notes_a_part_visibles(const cadre::Application& appli);

// The tray's actions "notea-…"; false for any other id.
bool traiter_menu_notes(const cadre::Application& appli, const std::string& id);

// IPC commands.
void notes_a_part_menu(cadre::Appel& appel);
void notes_a_part_liste(cadre::Appel& appel);

} // namespace zizuze::notes_a_part
