// The quarantine mark (user.xdg.origin.url) that travels from an archive to what is
// extracted from it, and the fresh mark of an archive received as bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zizuze::archives {

// The mark of a file (links followed): none when absent, unreadable, longer than 512 bytes
// or not UTF-8.
std::optional<std::string> lire_quarantaine(const std::filesystem::path& chemin);

// Sets the mark (links followed). A refusal (a file system without user attributes) is
// only written on the standard error stream.
void archives_poser_quarantaine(const std::filesystem::path& chemin, std::string_view valeur);

// The request's "marque" when it is a text that is not empty.
std::optional<std::string> lire_marque(const nlohmann::json& requete);

// The per-file action handed to the extraction: marks each file it is given.
std::function<void(const std::filesystem::path&)> action_quarantaine(std::string valeur);

// "0081;<seconds in hexadecimal>;ZIZUZE;", the mark of a received archive.
std::string valeur_quarantaine_recue(std::uint64_t secondes);

} // namespace zizuze::archives
