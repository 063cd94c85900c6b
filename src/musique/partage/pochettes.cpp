#include "musique/partage/pochettes.hpp"

#include <sys/stat.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "coquille/texte.hpp"
#include "ecrans/fichier_prive.hpp"

namespace zizuze::musique::partage {

using nlohmann::json;

json pochettes_json(const std::vector<std::string>& ids, const TrouverPochette& trouver)
{
    json absentes = json::array(), suivantes = json::array(), pochettes = json::object();
    std::uint64_t total = 0;
    for (const auto& id : ids) {
        const auto pochette = trouver ? trouver(id) : std::nullopt;
        if (!pochette) {
            absentes.push_back(id);
            continue;
        }
        if (total > 0) {
            // Only the size is asked once covers are in: the file is read later, if ever.
            struct stat st {};
            const bool taille_lue = ::stat(pochette->chemin.c_str(), &st) == 0;
            const auto taille = taille_lue ? static_cast<std::uint64_t>(st.st_size) : 0;
            const auto somme = taille > std::numeric_limits<std::uint64_t>::max() - total
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : total + taille;
            if (!taille_lue || somme > POCHETTES_BUDGET) {
                suivantes.push_back(id);
                continue;
            }
        }
        auto octets = ecrans::lire_fichier_entier(pochette->chemin);
        if (!octets) {
            absentes.push_back(id);
            continue;
        }
        pochettes[id] = json{{"b64", coquille::base64_standard(coquille::VueOctets(*octets))}, {"type", pochette->type}};
        total += octets->size();
    }
    return json{{"absentes", std::move(absentes)}, {"pochettes", std::move(pochettes)}, {"suivantes", std::move(suivantes)}};
}

} // namespace zizuze::musique::partage
