// The providers' settings, carried by the build (CMake cache variables): client identifiers,
// the Google client secret and the endpoints' base addresses. Never logged.
#pragma once

#include <string>

namespace zizuze::agenda {

struct ReglagesAgenda {
    std::string google_client_id;
    std::string google_client_secret;
    std::string microsoft_client_id;
    // "https://host" bases, no trailing slash; the paths are fixed by each request.
    std::string google_autorisation;
    std::string google_jeton;
    std::string google_api;
    std::string google_revocation;
    std::string microsoft_connexion;
    std::string microsoft_graph;
};

ReglagesAgenda reglages_agenda();

// A provider is offered only when the build carries what its sign-in needs: without them
// the provider would answer the user with an error page. Google: client id and secret.
bool google_propose();
// Microsoft: the client id.
bool microsoft_propose();

// Test seam: other endpoints (the fake provider on loopback) and identifiers.
void reglages_agenda_essai(const ReglagesAgenda& r);

} // namespace zizuze::agenda
