// The separation commands of the music window: the PCM upload, start, cancel, state, and
// the installation of a model file.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::musique::separation {

inline constexpr std::uint64_t PCM_MAX = 423360000; // 40 minutes of 16-bit stereo at 44.1 kHz

void musique_ia_pcm(cadre::Appel& appel);
void musique_ia_lancer(cadre::Appel& appel);
void musique_ia_annuler(cadre::Appel& appel);
void musique_ia_etat(cadre::Appel& appel);
void musique_ia_modele(cadre::Appel& appel);

} // namespace zizuze::musique::separation
