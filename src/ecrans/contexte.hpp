// The read-mostly context one server start builds and hands to its threads, and the
// routes that other modules plug into the dispatcher.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ecrans/billets.hpp"
#include "ecrans/certificat.hpp"
#include "ecrans/ecrans.hpp"
#include "ecrans/garde.hpp"
#include "ecrans/http/reponse.hpp"
#include "ecrans/journal_resume.hpp"

namespace zizuze::mediatheque {
struct VueCatalogue; // a child's catalogue view (mediatheque/routes_lan/vue_catalogue.hpp)
}

namespace zizuze::ecrans {

struct AccesMusique; // what one music request may reach (music module)

// How long one write waits for a peer that reads nothing: set on the listening socket,
// inherited by every connection.
inline constexpr std::chrono::seconds DELAI_ENVOI{120};

struct ContexteServeur {
    std::vector<DossierServi> dossiers;              // existing shared folders, canonical paths
    std::optional<DossierServi> reception;           // the receiving folder
    std::optional<std::filesystem::path> telephone;  // where phones' files go
    bool depot = false;                              // uploads accepted
    bool actif = false;                              // sharing with screens on
    std::string nom_partage;
    ConfigTlsPartagee tls;
    std::string jeton_lecture;
    std::string jeton_depot;
    std::string nom_pc;
    TableIdentifiantsPartagee identifiants;
    std::shared_ptr<ContexteMediatheque> mediatheque;
    std::shared_ptr<DetenteurCleBillets> cle_billets;
    std::shared_ptr<DetenteurCleBillets> cle_billets_precedente;
    std::shared_ptr<ContexteMusique> musique;        // none when music is not served
    TableGarde garde;
    TableConnexions connexions;
    JournalResume journal;                           // lines a flood would repeat
    std::shared_ptr<std::atomic<bool>> arret = std::make_shared<std::atomic<bool>>(false);
    std::atomic<std::uint32_t> depots_en_cours{0};
    plateforme::Verrou<int> verrou_depot;            // final naming of uploads
    // Time allowed for the whole request head (tests shorten it).
    std::atomic<std::int64_t> delai_tete_ms{15000};
    // Quiet time allowed between two requests of a kept-alive connection (tests shorten it).
    std::atomic<std::int64_t> delai_repos_ms{5000};
    // Sockets of the running connections: shut down when the server stops, so that their
    // threads end within the stop.
    plateforme::Verrou<std::set<int>> sockets_ouverts;
    // Clocks, replaceable by tests.
    // The guard's monotonic clock, moved ahead by tests (atomic: connection threads read it).
    std::atomic<std::int64_t> avance_horloge_ms{0};
    std::chrono::steady_clock::time_point horloge() const
    {
        return std::chrono::steady_clock::now() + std::chrono::milliseconds(avance_horloge_ms.load());
    }
    std::function<std::int64_t()> horloge_murale;    // seconds since the epoch; set before the start
    // Children's catalogue views, oldest first, all of one snapshot (empty at each start).
    plateforme::Verrou<std::vector<std::shared_ptr<const mediatheque::VueCatalogue>>> vues_catalogue;
};

// What a plugged route receives.
struct AppelRoute {
    Flux& flux;
    const RequeteLue& requete;
    std::string& debut_corps;                // body bytes that came with the head
    ContexteServeur& contexte;
    bool lecture;                            // GET or HEAD
    const Profil& profil;
    bool jeton_depot;                        // the phone's token (owner)
};

// Routes that come with their subsystems. An empty one answers as if the feature were
// missing (404 "inconnu", or "ce PC ne sert pas sa musique" for music).
struct RoutesEcrans {
    // Every path of 23 bytes or more under "/zizuze/v1/mediatheque/".
    std::function<IssueRoute(AppelRoute&)> mediatheque;
    // Paths under "/zizuze/v1/musique/"; a null access means the owner's whole library.
    std::function<IssueRoute(AppelRoute&, const std::shared_ptr<AccesMusique>&)> musique;
    // The share action behind POST "/zizuze/v1/musique/partages": adds, replaces or withdraws
    // a share from the JSON body; a refusal carries its status and text.
    std::function<std::expected<void, std::pair<std::uint16_t, std::string>>(ContexteMusique&, const nlohmann::json&)>
        action_partage_musique;
    // Share ticket of "x-zizuze-musique": an access, or the refusal status (401, 403, 498...).
    std::function<std::variant<std::shared_ptr<AccesMusique>, std::uint16_t>(
        ContexteServeur&, const std::optional<CleBillets>&, std::string_view, std::int64_t)>
        billet_musique;
};
// Process-wide; filled at start-up before the server first starts.
RoutesEcrans& routes_ecrans();

// POST "/zizuze/v1/musique/partages": JSON body of at most 256 KiB handed to the action.
ReponseEcrans route_partages_musique(AppelRoute& appel, ContexteMusique& musique);

} // namespace zizuze::ecrans
