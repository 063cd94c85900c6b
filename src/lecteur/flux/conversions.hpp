// On-the-fly conversions of one owner (the player's URI scheme, or the local network
// server): ffmpeg started at the segment a client asks for, waited on until that segment
// is whole, restarted when the client jumps, stopped when it runs too far ahead or nobody
// asks for a while, and its files deleted when no longer needed.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "coquille/fils/sorties.hpp"
#include "lecteur/arguments.hpp"
#include "lecteur/etat.hpp"
#include "lecteur/processus.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::lecteur {

using Instant = std::chrono::steady_clock::time_point;
using JournalFfmpeg = plateforme::Verrou<coquille::TraineeJournal>;

inline constexpr unsigned CONVERSIONS_LECTEUR = 4;
inline constexpr unsigned CONVERSIONS_ECRANS = 2;
inline constexpr std::chrono::seconds INACTIVITE_MAX{90};
inline constexpr std::string_view PHRASE_ABIME = "fichier abîmé ou incomplet : ffmpeg s'est arrêté avant ce morceau";

// One conversion: its folder, its ffmpeg run and where that run stands.
struct DossierConversion {
    DossierConversion() = default;
    DossierConversion(const DossierConversion&) = delete;
    DossierConversion& operator=(const DossierConversion&) = delete;
    // Stops its ffmpeg, then deletes its folder.
    ~DossierConversion();

    std::filesystem::path dossier;
    std::optional<Processus> processus;
    Instant dernier_usage{};
    std::shared_ptr<JournalFfmpeg> journal = std::make_shared<JournalFfmpeg>();
    std::uint64_t debut = 0;  // first segment of the current run
    std::uint64_t total = 0;  // segments of the source
    std::uint64_t demande = 0; // last segment asked for
    bool coupe = false;       // copy mode: cut at the source's cut list
    bool fini_ok = false;     // the last run ended by itself with 0
    std::vector<std::string> source; // the source's command line (encoder aside) it was made for
    bool provisoire = false;  // encodings: the run's encoder is the stand-in, taken before the probe answered
};

using TableFlux = std::map<std::string, std::unique_ptr<DossierConversion>>;

struct Conversions {
    std::optional<std::filesystem::path> dossier; // <base>/mediatheque/flux
    unsigned maximum = CONVERSIONS_LECTEUR;
    plateforme::Verrou<TableFlux> table;

    // The clock of last uses and of the idle purge (tests move it on).
    std::function<Instant()> horloge = [] { return std::chrono::steady_clock::now(); };
    // How long one request waits for its segment.
    std::chrono::milliseconds attente_max{15000};
};

// Wipes <base>/mediatheque/flux (segments of earlier runs) and makes an empty context.
std::shared_ptr<Conversions> flux_effacer_anciens(const std::optional<std::filesystem::path>& base, unsigned maximum);

// The table under the context's lock; a lock left poisoned is taken over with its data.
plateforme::Verrou<TableFlux>::Garde flux_verrouiller(Conversions& contexte);

// Makes sure segment n of the conversion `cle` exists (starting or restarting ffmpeg as
// needed) and answers its file, or a French failure text.
std::expected<std::filesystem::path, std::string> flux_produire_morceau(Conversions& contexte, const std::string& cle,
                                                                        const SourceConversion& source, unsigned audio,
                                                                        const std::filesystem::path& ffmpeg,
                                                                        std::uint64_t n);

// Starts the conversion `cle` at segment n when it has none yet, without waiting for the
// segment (a request for it later finds ffmpeg at work): true when this call made it.
std::expected<bool, std::string> flux_commencer_morceau(Conversions& contexte, const std::string& cle,
                                                        const SourceConversion& source, unsigned audio,
                                                        const std::filesystem::path& ffmpeg, std::uint64_t n);

// Drops the conversions idle for 90 s or more (lock held).
void conversions_purger(TableFlux& table, Instant maintenant);

// Drops every conversion (ffmpeg stopped, folder deleted). Never fails.
void conversions_vider(Conversions& contexte);

// Drops the conversion `cle` (ffmpeg stopped, folder deleted).
void conversion_oublier(Conversions& contexte, const std::string& cle);

// Drops the conversions of a closed window (keys "<id>.").
void conversions_fenetre_fermee(Conversions& contexte, const std::string& id);

bool conversion_verifier_fin(DossierConversion& c);
std::optional<std::uint64_t> conversion_morceaux_prets(const DossierConversion& c);
void conversion_arreter(DossierConversion& c);
bool conversion_morceau_pret(const DossierConversion& c, std::uint64_t n);
std::filesystem::path conversion_chemin_morceau(const std::filesystem::path& dossier, std::uint64_t n);
bool conversion_fichier_abime(const coquille::TraineeJournal& journal, bool fini_ok);
// ffmpeg's log tells of a damaged or cut source.
bool conversion_journal_abime(const coquille::TraineeJournal& journal);
std::string conversion_journal_resume(const coquille::TraineeJournal& journal);
void conversion_effacer_incomplet(DossierConversion& c);

// How the player makes its context (at most 4 conversions, under its working folder) and
// shows its locked table to the upkeep thread.
FabriqueConversions fabrique_conversions_lecteur();

} // namespace zizuze::lecteur
