#include "plateforme/lecture_fichier.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

namespace zizuze::plateforme {

std::optional<std::string> lire_fichier(const std::filesystem::path& chemin)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(chemin, ec))
        return std::nullopt;
    std::ifstream f(chemin, std::ios::binary);
    if (!f)
        return std::nullopt;
    std::ostringstream texte;
    texte << f.rdbuf();
    if (f.bad())
        return std::nullopt;
    return std::move(texte).str();
}

} // namespace zizuze::plateforme
