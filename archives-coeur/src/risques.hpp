// Risk checks on entry names: traps (climbing out, absolute, device names, links, nothing
// usable), executable marks, duplicates; and the safe relative path extraction writes to.
#pragma once

#include "archives_coeur/modele.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::archives {

// Marks every entry (index, "\" → "/", piege, executable) and the archive's doublons.
ListeArchive analyser_risques(ListeArchive liste);
void analyser_risques_sur_place(ListeArchive& liste);
// The same marks for one entry met while extracting (duplicates are not looked for).
void analyser_risques_entree(EntreeArchive& entree);

// The safe relative path ("a/b/c") of an entry name, or the trap that refuses it.
std::expected<std::string, Piege> chemin_sur(std::string_view nom, bool lien);
// A folder entry naming the archive's root ("./", "."): the destination itself.
bool est_racine(std::string_view nom, bool dossier);
inline std::expected<std::string, Piege> assainir_chemin_entree(std::string_view nom, bool lien) {
    return chemin_sur(nom, lien);
}
bool nom_reserve(std::string_view composant);
// What two names share when they differ only in case: Unicode lower case, and bytes that are
// not UTF-8 as they are (two names that differ in such a byte never share it).
std::string cle_sans_casse(std::string_view nom);
std::optional<std::string> extension_minuscule(std::string_view nom);
std::optional<Executable> marque_executable(std::string_view chemin, bool dossier);

} // namespace zizuze::archives
