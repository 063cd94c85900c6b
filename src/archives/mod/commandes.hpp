// The IPC commands of the archive windows (the task commands are in taches.hpp).
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::archives {

// Windows and their state (synchronous).
void archives_ouvrir_fenetre(cadre::Appel& appel);
void archives_sources(cadre::Appel& appel);
void archives_retirer_source(cadre::Appel& appel);
void archives_fermer(cadre::Appel& appel);
void archives_compte(cadre::Appel& appel);
void archives_analyse(cadre::Appel& appel);

// Creation (asynchronous).
void archives_creer(cadre::Appel& appel);
void archives_ajouter_sources(cadre::Appel& appel);

// Extraction and drag-out (asynchronous).
void archives_extraire(cadre::Appel& appel);
void archives_glisser(cadre::Appel& appel);

// Reading (asynchronous).
void archives_ouvrir_octets(cadre::Appel& appel);
void archives_choisir(cadre::Appel& appel);
void archives_infos(cadre::Appel& appel);
void archives_apercu(cadre::Appel& appel);
void archives_octets_archive(cadre::Appel& appel);

// Repair and test (asynchronous).
void archives_reparer(cadre::Appel& appel);
void archives_tester(cadre::Appel& appel);

} // namespace zizuze::archives
