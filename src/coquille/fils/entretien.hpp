// Upkeep of the player's on-the-fly conversions: every 3 s, idle conversions are dropped
// and those that ran too far ahead of what the page asked for are stopped (they start
// again when a later segment is asked for).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace zizuze::coquille {

// Conversions this far ahead of the last requested segment are stopped.
inline constexpr std::uint64_t AVANCE_MAX_MORCEAUX = 60;

// The player's table of on-the-fly conversions, seen while its lock is held.
// The player provides it (its own conversion records stay its own).
class TableConversions {
public:
    virtual ~TableConversions() = default;
    // Drops the conversions idle for 90 s or more (conversions_purger).
    virtual void purger() = 0;
    virtual std::size_t nombre() const = 0;
    // True while the conversion's ffmpeg runs; records its end otherwise (conversion_verifier_fin).
    virtual bool en_cours(std::size_t i) = 0;
    // Last segment of the unbroken run written from the current one (conversion_morceaux_prets).
    virtual std::optional<std::uint64_t> morceaux_prets(std::size_t i) = 0;
    // Index of the last segment a page asked for.
    virtual std::uint64_t dernier_demande(std::size_t i) const = 0;
    // Stops the conversion's ffmpeg (conversion_arreter).
    virtual void arreter(std::size_t i) = 0;
};

// The player's state as the upkeep sees it.
class ConversionsDuLecteur {
public:
    virtual ~ConversionsDuLecteur() = default;
    // When the player holds its conversion part: locks its table (flux_verrouiller), calls
    // `passe` with it and returns true. Otherwise returns false without calling it.
    virtual bool sous_verrou(const std::function<void(TableConversions&)>& passe) = 0;
};

// One pass over the table.
void lecteur_entretien_tour(ConversionsDuLecteur& lecteur);

// Forever (or until stopped): wait `periode`, then one pass.
void lecteur_entretien(std::shared_ptr<ConversionsDuLecteur> lecteur, std::stop_token arret = {},
                       std::chrono::milliseconds periode = std::chrono::seconds(3));

// Starts the upkeep once per process on the thread "lecteur-entretien"; a failure to
// start is written as "lecteur : entretien non lancé : " and the cause.
void lancer_lecteur_entretien(std::shared_ptr<ConversionsDuLecteur> lecteur);

} // namespace zizuze::coquille
