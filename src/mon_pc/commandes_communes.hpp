// What every monpc_ command does first: the main window, then the loaded state.
#pragma once

#include <memory>
#include <string>

#include "cadre/aiguillage.hpp"
#include "mon_pc/etat.hpp"

namespace zizuze::mon_pc::detail {

using Reponse = std::expected<cadre::ReponseIpc, std::string>;

std::expected<std::shared_ptr<MonPc>, std::string> etat_appel(const cadre::Extraction& x);

// The same as a parameter of cadre::lire_parametres, read where the command puts it.
struct EtatAppel {
    std::expected<std::shared_ptr<MonPc>, std::string> lire(const cadre::Extraction& x) const { return etat_appel(x); }
};
inline constexpr EtatAppel ETAT_MON_PC{};

} // namespace zizuze::mon_pc::detail
