// Handlers of the shell's own commands (rows of the command table).
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::appli {

void version_pelto(cadre::Appel& appel);
void fenetre_theme(cadre::Appel& appel);
void fenetre_protegee(cadre::Appel& appel);
void messagerie_etat(cadre::Appel& appel);
void question_contenu(cadre::Appel& appel);
void prendre_document_ouvert(cadre::Appel& appel);

} // namespace zizuze::appli
