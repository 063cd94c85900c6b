// What the mfpc_ commands share: the caller checked and the state reached, the keys several
// of them take, and the settings view with its counts made on the blocking pool.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "cadre/aiguillage.hpp"
#include "cadre/arguments.hpp"
#include "dossiers_pc/etat.hpp"

namespace zizuze::dossiers_pc::detail {

using Reponse = std::expected<cadre::ReponseIpc, std::string>;

// "fenetre" for any window but the main one, then the registered state.
std::expected<std::shared_ptr<EtatDossiersPc>, std::string> etat_appel(const cadre::Extraction& x);

// The same as a parameter of cadre::lire_parametres, read where the command puts it.
struct EtatAppel {
    std::expected<std::shared_ptr<EtatDossiersPc>, std::string> lire(const cadre::Extraction& x) const
    {
        return etat_appel(x);
    }
};
inline constexpr EtatAppel ETAT_DOSSIERS_PC{};

// The folder and the path inside it.
inline constexpr auto ID_DOSSIER = cadre::requis<std::string>("id");
inline constexpr auto CHEMIN_RELATIF = cadre::requis<std::string>("rel");

// The settings view with the active folders counted, the lock released while they are.
Reponse vue_avec_comptes(const cadre::Application& appli, EtatDossiersPc& etat);

} // namespace zizuze::dossiers_pc::detail
