// What every monpc_ command does first: the main window, then the loaded state.
#pragma once

#include <memory>
#include <string>

#include "cadre/aiguillage.hpp"
#include "mon_pc/etat.hpp"

namespace zizuze::mon_pc::detail {

using Reponse = std::expected<cadre::ReponseIpc, std::string>;

std::expected<std::shared_ptr<MonPc>, std::string> etat_appel(cadre::Extraction& x);

} // namespace zizuze::mon_pc::detail
