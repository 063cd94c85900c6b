// The read-mostly context one server start builds and hands to its threads, and what a
// route plugged into the dispatcher receives.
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

namespace zizuze::ecrans {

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
    std::shared_ptr<DetenteurCleBillets> cle_billets;
    std::shared_ptr<DetenteurCleBillets> cle_billets_precedente;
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
    // What each extension keeps for this start, by its rank (extensions.hpp).
    std::vector<std::shared_ptr<EtatExtension>> etats_extensions;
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

} // namespace zizuze::ecrans
