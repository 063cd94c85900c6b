// Files handed to the program by a second launch or asked for by group ("--groupe="): the
// second-launch callback, the hand-overs that wait for the set-up, the group's file dialog.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "cadre/application.hpp"
#include "ouvreurs/ouvreurs.hpp"

namespace zizuze::demarrage {

// Waits for the user in a file dialog: never on the main thread.
std::uint32_t ouvrir_par_groupe(const cadre::Application& appli, ouvreurs::GroupeFichiers groupe);

// The single-instance callback (main thread). Until the set-up hook is done, hand-overs wait.
void seconde_instance(cadre::Application& appli, ouvreurs::Arguments arguments, std::string dossier,
                      std::chrono::steady_clock::time_point lancement);
// Called at the end of the set-up hook: the hand-overs that waited go on now, later ones at once.
void preparation_terminee(const cadre::Application& appli);

} // namespace zizuze::demarrage
