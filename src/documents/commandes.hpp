// The documents module's page commands (each row of the command table names one).
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::documents {

void travail_non_enregistre(cadre::Appel& appel); // { actif }
void document_position(cadre::Appel& appel);      // { position?, modifie }
void document_note(cadre::Appel& appel);          // { jeton, position?, modifie, brouillon }
void fermeture_confirmee(cadre::Appel& appel);    // { quitter }
void quitter_choix_etat(cadre::Appel& appel);
void quitter_choix_oublier(cadre::Appel& appel);
// question_repondre: documents/question.hpp; office_fermeture_recue: fermeture_fenetres.hpp.

} // namespace zizuze::documents
