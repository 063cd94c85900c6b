// Commands of the music window: the gain it measured for a track, and its audio output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cadre/ipc.hpp"
#include "musique/etat.hpp"

namespace zizuze::musique {

// The gain as kept in the index: a hundredth, halves away from zero; none when refused.
std::optional<float> gain_retenu(std::string_view id, double gain);

void musique_retenir_gain(cadre::Appel& appel);
void musique_sortie_audio(cadre::Appel& appel);

} // namespace zizuze::musique
