// Side-note windows: borderless 300 × 330 windows on the site's page of one note, placed
// in a cascade from the top-right corner of the work area, closed in two steps (the page
// first, then the program) so that the page can save.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "cadre/application.hpp"

namespace zizuze::notes_a_part {

inline constexpr double NOTE_LARGEUR = 300, NOTE_HAUTEUR = 330;

// A point in physical screen pixels.
struct Point {
    double x = 0, y = 0;
};

// The cascade slot of index i on a display (logical pixels).
cadre::Position emplacement_cascade(const cadre::Ecran& ecran, std::size_t index);
// The window's place (logical pixels) so that the point lands 60 × 17 logical pixels inside
// it, kept within the work area; `taille` is the window's outer size in physical pixels.
cadre::Position placement_au_point(const cadre::Ecran& ecran, Point point, cadre::Taille taille);

// Opens the note's window, or brings an existing one forward.
std::expected<void, std::string> ouvrir_fenetre_note(const cadre::Application& appli, const std::string& id,
                                                     std::optional<Point> position, bool focus);
// On a thread of its own (focus given); a failure is written to the error stream.
std::expected<void, std::string> lancer_ouverture_note(const cadre::Application& appli, const std::string& id,
                                                       std::optional<Point> position);
// At start: every listed note, in order, without focus.
void rouvrir_notes_a_part(const cadre::Application& appli);

// The always-on-top flag of a note; true when it is not listed.
bool note_premier_plan(const cadre::Application& appli, const std::string& id);
// The program itself is about to ask this note's window to close.
void noter_fermeture_demandee(const cadre::Application& appli, const std::string& id);

// The pointer's place on the screen, in physical pixels.
std::optional<Point> position_souris();

inline constexpr const char* SCRIPT_FERMER_NOTE =
    "if(typeof window.__zizuzeFermerNote==='function'){window.__zizuzeFermerNote();}"
    "else if(window.__ZIZUZE__){window.__ZIZUZE__.invoke('note_a_part_fermer',{}).catch(function(){});}";

} // namespace zizuze::notes_a_part
