// Callbacks through which decoding readers hand entries back to the engine: the 7z reader
// once per entry of a solid block, and the UnRAR-style message callback.
#pragma once

#include "archives_coeur/controle.hpp"
#include "archives_coeur/erreur.hpp"
#include "archives_coeur/flux.hpp"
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

// The fields the RAR message callback reads and writes.
struct ContexteRar {
    std::optional<ErreurArchive> erreur;          // pending error, wins over the library's code
    std::optional<std::u32string> mot_de_passe;   // as 32-bit characters
    std::optional<std::string> volume_manquant;   // file name of a volume that was asked for
    RecepteurEntrees* recepteur = nullptr;
    ControleTache* controle = nullptr;
    bool mot_de_passe_demande = false;
};

// Messages of the UnRAR callback interface.
enum MessageUnrar : unsigned {
    UCM_CHANGEVOLUME = 0, UCM_PROCESSDATA = 1, UCM_NEEDPASSWORD = 2,
    UCM_CHANGEVOLUMEW = 3, UCM_NEEDPASSWORDW = 4, UCM_LARGEDICT = 5,
};

// The UnRAR callback: −1 refuses, 1 goes on, 0 for unknown messages. P1 and P2 as the library
// passes them (pointers travel in P1).
int rappel_unrar(unsigned message, ContexteRar* contexte, std::intptr_t p1, std::intptr_t p2);

} // namespace zizuze::archives
