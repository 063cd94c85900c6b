// The four views the pages read: the library's state, the sagas, the markers and the
// identification review. Each is made under the library lock, from the state in memory.
#pragma once

#include "mediatheque/enregistrements/etat.hpp"

#include <nlohmann/json_fwd.hpp>

namespace zizuze::mediatheque {

// The installation key belongs only to the view handed to video windows (their picture and
// subtitle addresses are made from it); every other caller asks for the view without it.
enum class AvecCle : bool { non = false, oui = true };

// Loads the library files if needed. "cle" is a member only with AvecCle::oui.
nlohmann::json mediatheque_etat_json(ContexteMediatheque& contexte, AvecCle avec_cle);
// The same from a state already locked and loaded; `dossier`: the data folder. `cle_tmdb`:
// whether a usable TMDB key is stored (read by the caller, under the lock).
nlohmann::json mediatheque_etat_depuis(const EtatMediatheque& etat, const std::optional<std::filesystem::path>& dossier,
                                       bool cle_tmdb, AvecCle avec_cle);

nlohmann::json sagas_json(ContexteMediatheque& contexte);
nlohmann::json sagas_depuis(const EtatMediatheque& etat);

nlohmann::json reperes_json(ContexteMediatheque& contexte);
nlohmann::json reperes_depuis(const EtatMediatheque& etat);

nlohmann::json identifications_json(ContexteMediatheque& contexte);
nlohmann::json identifications_depuis(const EtatMediatheque& etat);

} // namespace zizuze::mediatheque
