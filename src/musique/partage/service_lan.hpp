// Music sharing's part in the LAN server: its state kept with the server's data (made from the
// music key when music is first served, its cached track list forgotten at each start), the
// keep-awake setting and listens, "musique" in the server's info, and the routes under
// "/zizuze/v1/musique/" (with the phone's token, or with a share ticket).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ecrans/contexte.hpp"
#include "musique/partage/catalogue.hpp"

namespace zizuze::musique::partage {

inline constexpr std::string_view PREFIXE_MUSIQUE_LAN = "/zizuze/v1/musique/";

// Plugs music sharing into the server (once; a later call only replaces the provider): every
// start makes or refreshes the state through `fournisseur`.
void brancher_service_lan(FournisseurMusique fournisseur);

// The music served by one start, none when music is not served.
std::shared_ptr<EtatPartageMusique> musique_servie(const ecrans::ContexteServeur& contexte);
// Puts it in a context made by hand (tests).
void servir_musique(ecrans::ContexteServeur& contexte, std::shared_ptr<EtatPartageMusique> etat);
// The state kept with the server's data, if music was served in this run.
std::shared_ptr<EtatPartageMusique> musique_gardee(ecrans::DonneesEcrans& donnees);

// Every path under the prefix with a token: the phone's only, as the owner.
ecrans::IssueRoute route_lan_musique(ecrans::AppelRoute& appel);
// A share ticket of "x-zizuze-musique", read without any token (for the relay: the client's
// account it came from). A refusal the guard counts sets `refus`.
ecrans::IssueRoute route_billet_musique(ecrans::AppelRoute& appel, bool& refus, std::optional<std::string> client);
// POST "/zizuze/v1/musique/partages": JSON body of at most 256 KiB handed to the share action.
ecrans::ReponseEcrans route_partages_musique(ecrans::AppelRoute& appel, EtatPartageMusique& musique);

} // namespace zizuze::musique::partage
