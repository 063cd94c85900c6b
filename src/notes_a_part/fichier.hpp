// "notes-a-part.json": the open side notes, in order, with their always-on-top flags.
// Replaced whole on each save (temporary file, flush, rename): a crash leaves the old list
// or the new one, never a cut file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notes_a_part/etat.hpp"

namespace zizuze::notes_a_part {

inline constexpr const char* NOM_FICHIER_NOTES = "notes-a-part.json";

std::optional<std::filesystem::path> chemin_notes_a_part();

// The list a file's text holds; never fails (anything unreadable gives no note).
std::vector<NoteOuverte> lire_notes_a_part(std::string_view texte);
// The compact text written: {"ouvertes":[{"id":…,"premierPlan":…},…]}.
std::string texte_notes_a_part(const std::vector<NoteOuverte>& liste);

std::vector<NoteOuverte> notes_a_part_charger();

// Why the text is not a notes file (not UTF-8, not JSON, no "ouvertes" list), or none:
// such a file is set aside when it is loaded.
std::optional<std::string> notes_a_part_abime(std::string_view texte);
// Failures are reported on the error stream only.
void notes_a_part_sauver(const std::vector<NoteOuverte>& liste);

} // namespace zizuze::notes_a_part
