// A file the program reads back at start (settings, window places, notes, lists) that cannot
// be read (cut short, not JSON, the wrong shape) is never reset in silence: it is renamed
// "<name>.illisible-<UTC date>" beside itself (never over another file), so that what it held
// stays with the user and no later save replaces it; a journal line says so, and the user is
// told once, through the notice the shell installs. The reader then starts from its defaults.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zizuze::plateforme {

struct FichierMisDeCote {
    std::filesystem::path fichier; // where it was
    std::filesystem::path cote;    // where it is now
    std::string cause;             // why it could not be read
};

// Sets the file aside. `qui` starts the journal line ("écrans", "notes à part"...): "<qui> :
// <name> mis de côté sous <new name> (<cause>)". Answers the new path, or the French text of
// the failure (then the file stays where it is, and the line says so).
std::expected<std::filesystem::path, std::string> mettre_de_cote(const std::filesystem::path& chemin,
                                                                 std::string_view qui, std::string_view cause);

// A reader's read at start: the file's text when it is there and `abime` finds nothing wrong
// with it (answers none); when it finds a cause, the file is set aside and the answer is none,
// as for a missing file: the reader goes on from its defaults.
std::optional<std::string> lire_ou_mettre_de_cote(
    const std::filesystem::path& chemin, std::string_view qui,
    const std::function<std::optional<std::string>(std::string_view texte)>& abime);

// For the readers of a JSON object: the parsed object in `objet`, or why the text is not one
// ("pas du JSON", "pas un objet JSON").
std::optional<std::string> objet_json_abime(std::string_view texte, nlohmann::json& objet);

// The user's notice, called once for each file set aside, on the thread that set it aside;
// files set aside before it was installed are handed to it at once. Empty removes it.
void installer_avis_mise_de_cote(std::function<void(const FichierMisDeCote&)> avis);

} // namespace zizuze::plateforme
