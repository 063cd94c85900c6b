// Commands of the music window that change tracks: their tags (written into the file) and
// an album's cover (kept in the store only).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/ipc.hpp"
#include "musique/edition/ecriture_etiquettes.hpp"
#include "musique/etat.hpp"

namespace zizuze::musique {

// The file written, then its record read again into the index (measured gain kept) and saved.
std::expected<void, std::string> ecrire_etiquettes(const ChampsEtiquettes& champs, Musique& etat);

// Ids of the "x-ids" header: 16 hexadecimal characters each, 5000 at most.
std::vector<std::string> ids_de_l_entete(std::string_view entete);

void musique_modifier_etiquettes(cadre::Appel& appel);
void musique_pochette_album(cadre::Appel& appel);

} // namespace zizuze::musique
