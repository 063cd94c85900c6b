// The question the user answers before a phone is paired, in the session's language.
#pragma once

#include <string_view>

#include "cadre/dialogues.hpp"
#include "mon_pc/telephone/demande.hpp"

namespace zizuze::mon_pc {

// A consent over the main window: refusing is its default. The name and identifier are the
// phone's own words, shown without the characters that could reorder or hide the question's.
// `langue`: "fr", "en", "es", "de" or "it" (English for any other).
cadre::DemandeDialogue question_appairage(const DemandeAppairage& demande, std::string_view langue);

} // namespace zizuze::mon_pc
