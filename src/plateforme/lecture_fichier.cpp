#include "plateforme/lecture_fichier.hpp"

#include <fstream>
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
    // Read by the stream itself: a read error then marks it bad, where copying its buffer into
    // another stream would only end the copy early, as if the file ended there.
    std::string octets;
    char tampon[1 << 16];
    while (f.read(tampon, sizeof tampon) || f.gcount() > 0)
        octets.append(tampon, static_cast<std::size_t>(f.gcount()));
    if (f.bad())
        return std::nullopt;
    return octets;
}

} // namespace zizuze::plateforme
