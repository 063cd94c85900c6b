// The note list the main page sends for the tray, as it is kept, and each note's colour
// swatch.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "notes_a_part/etat.hpp"
#include "notes_a_part/textes.hpp"

namespace zizuze::notes_a_part {

// The notes the page sent: at most 10 with a valid identifier, titles cleaned, colours
// that read. An error text for a malformed list.
std::expected<std::vector<NoteMenu>, std::string> notes_du_menu(const nlohmann::json& notes,
                                                                const TextesNotes& textes);

// 16 × 16 RGBA colour swatch of a note item.
std::array<std::uint8_t, 1024> pastille(std::optional<Couleur> couleur);

} // namespace zizuze::notes_a_part
