#include "musique/fichiers/paroles.hpp"

#include <algorithm>
#include <sys/stat.h>
#include <vector>

#include "coquille/reponses.hpp"
#include "coquille/texte.hpp"
#include "musique/fichiers/etiquettes.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> lire_lrc(const fs::path& p)
{
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > PAROLES_LRC_MAX)
        return std::nullopt;
    std::vector<std::uint8_t> octets(static_cast<std::size_t>(st.st_size));
    auto n = coquille::lire_a_position(p, 0, octets);
    if (!n)
        return std::nullopt;
    octets.resize(*n);
    if (std::find(octets.begin(), octets.end(), std::uint8_t{0}) != octets.end())
        return std::nullopt;
    return coquille::decoder_cp1252(octets);
}

} // namespace

std::optional<ParolesMorceau> musique_paroles_fichier(const fs::path& chemin)
{
    for (const char* ext : {"lrc", "LRC"}) {
        fs::path candidat = chemin;
        candidat.replace_extension(ext);
        if (auto t = lire_lrc(candidat))
            return ParolesMorceau{"lrc", std::move(*t)};
    }
    auto lu = lire_etiquettes(chemin, false);
    if (!lu || !lu->etiquette || !lu->etiquette->paroles)
        return std::nullopt;
    if (coquille::rogner(*lu->etiquette->paroles).empty())
        return std::nullopt;
    return ParolesMorceau{"integrees", *lu->etiquette->paroles};
}

} // namespace zizuze::musique
