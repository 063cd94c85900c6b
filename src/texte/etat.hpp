// Text windows: their documents, the new untitled windows and pending save-as choices.
// Registered by the program at start-up; the module fills them.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "plateforme/verrou.hpp"

namespace zizuze::texte {

// Window id -> the file the window shows.
struct FichiersTexte {
    plateforme::Verrou<std::map<std::string, std::filesystem::path>> fenetres;
};

// Window id of a new untitled text -> the folder its first save dialog starts in.
struct NouveauxTexte {
    plateforme::Verrou<std::map<std::string, std::optional<std::filesystem::path>>> fenetres;
};

// The formats of the save as with a format choice, in their codes' order.
enum class FormatSous : std::uint8_t { md, txt, txt_brut, html, docx, pdf, log, csv, json };

struct ChoixEnAttente {
    std::filesystem::path chemin;
    std::chrono::steady_clock::time_point moment;
    bool a_confirmer = false; // the final path is not the one the dialog answered, and exists
    FormatSous format_choisi = FormatSous::md;
};

// Window label -> its pending save-as choice.
struct ChoixSous {
    plateforme::Verrou<std::map<std::string, ChoixEnAttente>> choix;
};

} // namespace zizuze::texte
