// The callback through which the 7z reader hands entries back to the engine, once per entry
// of a solid block.
#pragma once

#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/modele.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zizuze::archives {

// One per decoded 7z block.
struct ContexteBloc7z {
    const std::vector<EntreeArchive>* entrees = nullptr;   // the listing's entries
    std::function<bool(std::uint64_t)> selectionne;        // the caller's selection test
    std::set<std::uint64_t> livres;                        // indices already delivered
    RecepteurEntrees* recepteur = nullptr;
    ControleTache* controle = nullptr;
    std::optional<ErreurArchive> erreur;                   // read by the caller after the block
};

enum class Suite7z : std::uint8_t { Continuer, Arreter };

// `index` is the entry's position in the 7z reader's list (the listing numbers the same way);
// `contenu` reads its content. Wanted entries are copied, others are read to their end.
ResultatEs<Suite7z> rappel_entree_7z(ContexteBloc7z& contexte, std::uint64_t index, Lecteur& contenu);

} // namespace zizuze::archives
