#include "fichiers/extension.hpp"

#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::fichiers {

std::optional<std::string> extension_minuscule(const std::filesystem::path& chemin)
{
    if (!chemin.has_filename())
        return std::nullopt;
    std::string nom = chemin.filename().string();
    auto point = nom.rfind('.');
    if (point == std::string::npos || point == 0 || nom == "..")
        return std::nullopt;
    std::string e = nom.substr(point + 1);
    if (!coquille::utf8_valide(e))
        return std::nullopt;
    return plateforme::minuscules_ascii(e);
}

} // namespace zizuze::fichiers
