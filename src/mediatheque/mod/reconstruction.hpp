// The catalogue rebuild and its generation, and the two small reads phones poll.
#pragma once

#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zizuze::mediatheque {

// Beside the cache: the last generation, so that it keeps growing across runs.
inline constexpr const char* FICHIER_GENERATION = "mediatheque-generation.json";

// Loads the library files if needed, copies the build's inputs under the lock, builds and
// serialises without it (the .nfo and picture reads take their time), then swaps the result in
// under the lock. The generation is saved in the data folder whenever it moves. Does nothing
// without a library folder or a usable installation key. Takes the lock itself: the caller
// must not hold it.
void catalogue_reconstruire(ContexteMediatheque& contexte, const std::string& nom_pc);

// The same on a thread of its own, for requests that answer once their change is stored;
// requests made while it runs are served by one more rebuild.
void catalogue_reconstruire_plus_tard(std::shared_ptr<ContexteMediatheque> contexte, std::string nom_pc);

// Returns once no rebuild asked through catalogue_reconstruire_plus_tard is waiting or running.
void catalogue_reconstructions_attendre(ContexteMediatheque& contexte);

// Changes the settings under the library's lock (files loaded first) and saves them; once the
// lock is released, the catalogue is rebuilt. `changer` takes the settings and answers nothing
// or a refusal text (then it must have changed nothing). A failed save answers its text, keeps
// the change in memory and rebuilds nothing.
template <class Changer>
std::expected<void, std::string> reglage_changer(ContexteMediatheque& contexte, const std::string& nom_pc,
                                                 Changer&& changer)
{
    {
        auto etat = mediatheque_verrouiller(contexte);
        mediatheque_charger(contexte.dossier, *etat);
        if (auto r = changer(etat->reglage); !r)
            return r;
        if (auto r = reglage_enregistrer(contexte.dossier, etat->reglage); !r)
            return r;
    }
    catalogue_reconstruire(contexte, nom_pc);
    return {};
}

// The inputs of a build, or nothing when there is no folder or no usable key.
std::optional<EntreesConstruction> entrees_construction(const EtatMediatheque& etat, const std::string& nom_pc);

// A work pass is due: folders and no full scan, or the last one more than 600 s old.
bool catalogue_perime(ContexteMediatheque& contexte);
bool catalogue_perime_a(const EtatMediatheque& etat, std::chrono::steady_clock::time_point maintenant);

// {"enCours", "etape", "generation"}.
nlohmann::json catalogue_etat_json(ContexteMediatheque& contexte);

} // namespace zizuze::mediatheque
