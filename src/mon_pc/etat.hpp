// Remote access to the PC's folders from the user's phone: the one state of the service,
// loaded on first use, and its settings file "mon-pc.json" in the framework's data folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "mon_pc/stockage/config.hpp"
#include "mon_pc/erreurs.hpp"
#include "mon_pc/telephone/guichet_appairage.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::mon_pc {

namespace fs = std::filesystem;

enum class AccesSession : std::uint8_t { complet = 0, sauvegarde = 1 };

struct SessionTelephone {
    std::string tel;
    std::string nom;
    std::vector<std::string> dossiers_parcourus; // folders already journalled as "parcouru"
    std::uint64_t photos = 0;
    AccesSession acces = AccesSession::complet;
    // Sessions end when idle, and a phone holds only a few at once (oldest dropped).
    std::chrono::steady_clock::time_point ouverte{};
    std::chrono::steady_clock::time_point dernier_usage{};
    unsigned lourdes = 0; // walks running for it now
};

struct JetonFichier {
    std::string session;
    std::string dossier; // the shared folder's id
    fs::path rel;
};

// Where an upload lands, checked again at every chunk: a shared folder (still shared for
// receiving), the desktop (while the drop switch is on), or the Pictures folder.
enum class OrigineEnvoi : std::uint8_t { partage, bureau, images };

struct EnvoiEnCours {
    std::string session;
    std::string dossier; // the shared folder's id; empty outside the shared folders
    fs::path temporaire; // the partial file, in destination
    fs::path destination;
    std::string nom;                       // final name wanted, already made safe
    std::string etiquette;                 // the journal's label of a deposit
    std::optional<std::string> complement; // a photo backup's key
    std::uint64_t taille = 0;
    OrigineEnvoi origine = OrigineEnvoi::partage;
    fs::path racine;   // the folder the destination must stay in
    dev_t volume = 0;  // the destination's file system, for the space reservations
};

struct MonPc {
    fs::path dossier_appli;
    std::vector<fs::path> interdits;
    plateforme::Verrou<Config> config;
    plateforme::Verrou<std::map<std::string, SessionTelephone>> sessions;
    plateforme::Verrou<std::map<std::string, JetonFichier>> jetons;
    plateforme::Verrou<std::map<std::string, EnvoiEnCours>> envois;
    plateforme::Verrou<bool> pem;
    plateforme::Verrou<std::vector<std::pair<std::string, fs::path>>> connus; // "documents", "images", ...
    // Serialises every read-modify-write of the photo-backup indexes.
    plateforme::Verrou<std::uint8_t> verrou_sauvegarde;
    // Held while an upload checks the free space and takes its place in the table, so that
    // uploads started together cannot count the same free bytes twice.
    std::mutex reservation_espace;
    // A settings file that could be neither read nor set aside is never overwritten.
    bool enregistrement_bloque = false;
    GuichetAppairage appairage;
};

struct EtatMonPc {
    plateforme::Verrou<std::shared_ptr<MonPc>> monpc; // none: not loaded yet
};

inline constexpr std::size_t DOSSIERS_MAX = 24;
inline constexpr std::size_t JETONS_MAX = 200000;
inline constexpr std::uint64_t LECTURE_MAX = 1048576;
inline constexpr std::size_t SESSIONS_PAR_TELEPHONE = 8;
inline constexpr std::chrono::minutes SESSION_INACTIVE_MAX{30};
inline constexpr unsigned LOURDES_PAR_SESSION = 2;

// The loaded state, loading "mon-pc.json" on first use: "verrou", or "dossier de l'appli
// introuvable : {}".
std::expected<std::shared_ptr<MonPc>, std::string> charger_etat_mon_pc(EtatMonPc& etat);

// The state for a given data folder (the loader's work, also for tests of its parts).
std::shared_ptr<MonPc> creer_mon_pc(const fs::path& dossier_appli);

// Writes "mon-pc.json" whole (temporary file and rename); the caller holds the config lock.
ResultatMonPc<void> enregistrer_config_mon_pc(const MonPc& m, const Config& c);

// A full copy of the settings; an empty, switched-off one when the lock is broken.
Config instantane_config(MonPc& m);

// Empties the session, token and upload tables, one lock at a time.
void couper_sessions(MonPc& m);

// Drops the sessions that match, with their tokens and uploads; answers their records.
std::vector<SessionTelephone> oublier_sessions(MonPc& m,
                                               const std::function<bool(const std::string&, const SessionTelephone&)>& quelles);

// Drops the tokens and uploads that point into a folder no longer shared.
void oublier_dossier(MonPc& m, const std::string& id);

std::optional<fs::path> dossier_connu(MonPc& m, std::string_view cle);

// The backup root of a phone and its label.
ResultatMonPc<std::pair<fs::path, std::string>> racine_sauvegarde(MonPc& m, const Telephone& t);

} // namespace zizuze::mon_pc
