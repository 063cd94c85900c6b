// The side notes: the notes whose floating window is open (kept in "notes-a-part.json"),
// the list the main page sends for the tray submenu, that submenu, and the note windows
// whose close the program itself asked. Each part has its own lock; none is held while
// another is taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "plateforme/verrou.hpp"

namespace zizuze::notes_a_part {

inline constexpr std::string_view PREFIXE_LABEL = "note-";
inline constexpr std::size_t NOTES_MENU_MAX = 10;
inline constexpr std::uint32_t VISIBLES_MAX = 8;

struct Couleur {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Couleur&) const = default;
};

struct NoteOuverte {
    std::string id;
    bool premier_plan = true;
    bool operator==(const NoteOuverte&) const = default;
};

struct NoteMenu {
    std::string id;
    std::string titre;               // already cleaned
    std::optional<Couleur> couleur;  // only a colour that reads
    bool operator==(const NoteMenu&) const = default;
};

// Where the tray keeps the submenu: the icon and the submenu's id.
struct SousMenuNotes {
    std::string icone;
    std::string id;
};

struct EtatNotesAPart {
    plateforme::Verrou<std::unordered_set<std::string>> fermetures_demandees;
    plateforme::Verrou<std::vector<NoteOuverte>> ouvertes;
    plateforme::Verrou<std::vector<NoteMenu>> notes_menu;
    plateforme::Verrou<std::optional<SousMenuNotes>> sous_menu;
};

// 36 characters: "-" at 8, 13, 18 and 23, hexadecimal digits (either case) elsewhere.
bool note_id_valide(std::string_view texte);
// The identifier of a side-note window label ("note-" and a valid identifier).
std::optional<std::string> note_id_du_libelle(std::string_view libelle);
std::string libelle_note(std::string_view id);

// "#" and 3 or 6 hexadecimal digits, blanks around allowed; none otherwise.
std::optional<Couleur> couleur_hex(std::string_view texte);

} // namespace zizuze::notes_a_part
