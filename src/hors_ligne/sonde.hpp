// Whether the platform's site can be reached now: one probe on a thread of its own, whose
// answer is awaited at most T seconds and a half, and the last answer kept for 10 seconds.
#pragma once

#include <functional>
#include <string>

#include "cadre/application.hpp"

namespace zizuze::hors_ligne {

inline constexpr unsigned SONDE_DEMARRAGE_S = 6;
inline constexpr unsigned SONDE_S = 3;

// Runs `corps` on a named thread of the module, which the quit joins (it is joined at once
// when the quit has begun). False when no thread could be made.
bool hors_ligne_lancer_fil(const cadre::Application& appli, std::string nom, std::function<void()> corps);
// The quit: no new wait, and every thread of the module joined.
void hors_ligne_finir(const cadre::Application& appli);

// Probes the site's base address; false when no answer came within T s + 500 ms.
bool hors_ligne_sonder(const cadre::Application& appli, unsigned delai_s);
// The last probe's answer when it ended less than 10 s ago, else a new 3 s probe.
bool hors_ligne_sonder_si_besoin(const cadre::Application& appli);

// The probe's own work, on the caller's thread. An https address is asked for the headers
// of its page (below 500: reachable); any other scheme only needs a TCP connection.
bool sonder_adresse(const std::string& adresse, unsigned delai_s);

} // namespace zizuze::hors_ligne
