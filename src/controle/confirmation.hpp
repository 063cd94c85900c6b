// The local user's question before a remote-control session, in the session's language
// (the one the tray menu and the quit question use).
#pragma once

#include <string>
#include <string_view>

#include "cadre/dialogues.hpp"

namespace zizuze::controle {

struct TexteConfirmation {
    std::string titre;
    std::string texte;
    std::string accepter;
    std::string refuser;
};

// `langue`: "fr", "en", "es", "de" or "it" (anything else gives English); `origine` the
// asking page (may be empty), `message` the caller's cleaned text (may be empty).
TexteConfirmation texte_confirmation(std::string_view langue, const std::string& origine, const std::string& message);

// The question itself, over the main window: a consent, refusing is its default. `origine` and
// `message` are the page's words, cleaned here for the dialog.
cadre::DemandeDialogue question_confirmation(std::string_view langue, std::string_view origine,
                                             std::string_view message);

} // namespace zizuze::controle
