// The accept loop, the connection threads and the dispatcher of one request.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "ecrans/contexte.hpp"
#include "ecrans/http/entete_flux.hpp"

namespace zizuze::ecrans {

class PlaceConnexion;

// Body of "ecrans-serveur": owns the listening socket until the stop flag is set.
void ecrans_ecouter(std::shared_ptr<ContexteServeur> contexte, int ecoute);

// Graceful close after the last answer: shut down writing, drain for at most 500 ms.
void fermer_doucement(int fd);

// Steps after the head was read, shared by the LAN and the relay handlers: parse, guard,
// credential, route, send. `pair` is the peer's address. With `suite`, the connection may
// stay open: true when the answer announced keep-alive and went out whole, the bytes that
// came after the head (the next request's beginning) then left in `*suite`. `fin_nette`
// tells whether the client said it sends nothing more ("Connection: close", no body, no
// byte after the head) and its answer went out whole: the connection may then close
// without waiting for the client's own close.
// With `journal`, an answer that could not be sent is counted there (a flood repeats it).
// With `place`, an answer that closes the connection gives its slot back as it goes out.
bool repondre_requete(Flux& flux, const TeteLue& tete, const AdressePair& pair, ContexteServeur& contexte,
                      std::string* suite = nullptr, bool* fin_nette = nullptr, JournalResume* journal = nullptr,
                      PlaceConnexion* place = nullptr);

// Guard, credential and route of one parsed request.
using Aiguillage = std::function<IssueRoute(Flux& flux, const RequeteLue& requete, std::string& debut_corps)>;
// Parses the head, runs `aiguiller` and sends its answer; a route that fails by an
// exception before its answer began gets 500 "erreur interne", as on every way in. `suite`
// and `fin_nette` as for repondre_requete.
bool repondre_par(Flux& flux, const TeteLue& tete, const AdressePair& pair, const Aiguillage& aiguiller,
                  std::string* suite = nullptr, bool* fin_nette = nullptr, JournalResume* journal = nullptr,
                  PlaceConnexion* place = nullptr);

// The route of an authenticated request (exposed for the relay handler).
IssueRoute router(Flux& flux, const RequeteLue& requete, std::string& debut, ContexteServeur& contexte,
                  bool jeton_depot);

} // namespace zizuze::ecrans
