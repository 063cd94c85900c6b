// What the mfpc_ commands share: the caller checked and the state reached, the settings view
// with its counts made on the blocking pool, and the argument macro.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "cadre/aiguillage.hpp"
#include "dossiers_pc/etat.hpp"

namespace zizuze::dossiers_pc::detail {

using Reponse = std::expected<cadre::ReponseIpc, std::string>;

// "fenetre" for any window but the main one, then the registered state.
std::expected<std::shared_ptr<EtatDossiersPc>, std::string> etat_appel(cadre::Extraction& x);

// The settings view with the active folders counted, the lock released while they are.
Reponse vue_avec_comptes(const cadre::Application& appli, EtatDossiersPc& etat);

} // namespace zizuze::dossiers_pc::detail

#define ZZ_MFPC_ARG(var, type, cle)                     \
    auto var = x.argument<type>(cle);                   \
    if (!var)                                           \
        return std::unexpected(std::move(var.error()));

#define ZZ_MFPC_ETAT(e)                                 \
    auto e = detail::etat_appel(x);                     \
    if (!e)                                             \
        return std::unexpected(std::move(e.error()));
