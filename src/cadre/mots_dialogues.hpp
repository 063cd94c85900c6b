// The dialog backend's own words, for what a request leaves empty, and how long a question
// that grants something ignores input once shown.
#pragma once

#include <chrono>
#include <string_view>

namespace zizuze::cadre {

struct MotsDialogue {
    std::string_view ok, annuler;
    std::string_view ouvrir, choisir_dossier, enregistrer; // file panel titles
};

// In one of the program's languages ("fr", "en", "es", "de", "it"; English for any other).
const MotsDialogue& mots_dialogue(std::string_view langue);

inline constexpr std::chrono::milliseconds GARDE_CONSENTEMENT{1000};

} // namespace zizuze::cadre
