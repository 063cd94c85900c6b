// Fuzz target: the readers of outside answers used by the network passes (article text,
// TMDB details, episode groups, search results) on any bytes.
#include "mediatheque/passes/enrichissement_passe.hpp"
#include "mediatheque/passes/tmdb_fiche.hpp"
#include "mediatheque/passes/tmdb_identification.hpp"
#include "mediatheque/passes/tmdb_ordres.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace zizuze::mediatheque;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const std::string octets(reinterpret_cast<const char*>(donnees), taille);
    auto intrigue = intrigue_extraire(octets);
    if (!intrigue.empty() && intrigue.size() < 80)
        std::abort();
    auto j = nlohmann::json::parse(octets, nullptr, false);
    if (j.is_discarded())
        return 0;
    if (auto g = tmdb_groupes_episodes_lire(j); g && g->saisons.size() > 200)
        std::abort();
    if (tmdb_saisons_comptes(j).size() > 200)
        std::abort();
    tmdb_groupe_choisir(j);
    tmdb_candidat_choisir({j, j}, true, {"Titre", ""}, 2010);
    tmdb_candidat_choisir({j}, false, {"Titre"}, std::nullopt);
    if (tmdb_acteurs(j).size() > 10)
        std::abort();
    tmdb_resume(j);
    tmdb_classification(j, "FR");
    tmdb_image_choisir(j, "fr");
    tmdb_groupe_special(octets);
    return 0;
}
