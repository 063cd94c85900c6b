// The side notes' texts in five languages, and the cleaning of note titles for the tray
// submenu and the windows' titles.
#pragma once

#include <string>
#include <string_view>

namespace zizuze::notes_a_part {

struct TextesNotes {
    const char* titre;
    const char* ouvrir;
    const char* nouvelle;
    const char* montrer;
    const char* ranger;
    const char* sans_titre;
    const char* note;
};

// By the first two letters of the preferred language (any case): en, es, de, it; French
// for everything else.
const TextesNotes& textes_pour_langue(std::string_view langue);
// For the system's preferred language.
const TextesNotes& notes_a_part_textes();

// Controls become spaces, white space runs one space, ends trimmed; more than 60
// characters keep 59 and "…"; the fallback when nothing is left.
std::string titre_note_propre(std::string_view titre, std::string_view repli);

// The native title of a note window from its page's title.
std::string titre_fenetre_note(std::string_view titre_page, const TextesNotes& textes);

} // namespace zizuze::notes_a_part
