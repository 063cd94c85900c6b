// The window guards of the music commands.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace zizuze::musique {

// "musique" only.
std::expected<void, std::string> exiger_fenetre_musique(std::string_view fenetre);

// "musique" and the mini player "musique-mini".
std::expected<void, std::string> exiger_fenetres_musique(std::string_view fenetre);

} // namespace zizuze::musique
