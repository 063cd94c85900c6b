// The 7z format reader of the engine (listing and extraction) and its error conversion.
#pragma once

#include "archives_coeur/format.hpp"
#include "archives_coeur/7z/modele.hpp"

#include <optional>
#include <vector>

namespace zizuze::archives {

// The 7z reader's failure as the engine's error; `avec_mdp`: a password was given.
ErreurArchive erreur_7z(const sz::ErreurSz& e, bool avec_mdp);

// The listing's password as the 7z reader takes it: UTF-16LE code units, none when absent.
std::optional<std::vector<std::uint8_t>> mdp_7z(const ListeArchive& liste);

Resultat lister_7z(ListeArchive& liste, Flux& flux);

} // namespace zizuze::archives
