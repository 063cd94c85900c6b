// The commands through which the main page does compute work for the PC: subtitle tasks asked
// by phones, dictation no service on this PC could take, AI summaries. The page pulls the work
// and returns the results; the PC never calls into the page for it. Window "main" only.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::mediatheque {

void mediatheque_tache_suivante(cadre::Appel& appel);
void mediatheque_tache_morceau(cadre::Appel& appel);
void mediatheque_tache_segments(cadre::Appel& appel);
void mediatheque_tache_echec(cadre::Appel& appel);

void mediatheque_dictee_attendre(cadre::Appel& appel);
void mediatheque_dictee_rendre(cadre::Appel& appel);

void mediatheque_resume_ia_suivant(cadre::Appel& appel);
void mediatheque_resume_ia_rendre(cadre::Appel& appel);

} // namespace zizuze::mediatheque
