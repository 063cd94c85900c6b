// The closing sequence once the main page has confirmed a close (or could not be asked):
// the auxiliary windows, the main window and the tray icon go; documents and visible side
// notes stay; when quitting, side notes go too and the documents are asked to close, and
// the application ends once no document window is left.
#pragma once

#include "cadre/application.hpp"

namespace zizuze::notes_a_part {

// Whether the sequence leaves this window alive in its first pass.
bool garder_pendant_fermeture(const cadre::Application& appli, const std::string& label);

void sequence_de_fermeture(const cadre::Application& appli, bool quitter);

} // namespace zizuze::notes_a_part
