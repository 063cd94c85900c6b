// The grace delay of the music keep-awake: after the last music stream ends, the computer
// is kept awake until a deadline; a new stream before then keeps it awake for good.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zizuze::coquille {

using HorlogeGrace = std::chrono::steady_clock;

// The process-wide keep-awake state's grace fields, while its lock is held. The owner of
// the keep-awake state provides it.
class AccesGraceMusique {
public:
    virtual ~AccesGraceMusique() = default;
    virtual std::optional<HorlogeGrace::time_point> echeance() const = 0;
    // Music streams in progress.
    virtual std::uint32_t flux_musique() const = 0;
    // Clears the deadline and the mark that the grace thread runs.
    virtual void finir_grace() = 0;
    // Applies the music keep-awake decision (veille_musique_appliquer).
    virtual void appliquer_musique() = 0;
};

class VeilleGraceMusique {
public:
    virtual ~VeilleGraceMusique() = default;
    // Locks the keep-awake state (creating it on first use) and calls `f` under the lock.
    virtual void sous_verrou(const std::function<void(AccesGraceMusique&)>& f) = 0;
};

// Sleeps until the deadline, then ends the grace and applies the music decision; ends at
// once when no deadline is set or a stream is in progress again.
void fil_delai_grace_musique(
    std::shared_ptr<VeilleGraceMusique> veille,
    std::function<HorlogeGrace::time_point()> maintenant = [] { return HorlogeGrace::now(); },
    std::function<void(HorlogeGrace::time_point)> dormir_jusqua = nullptr);

// Starts it on the thread "zizuze-veille-musique".
std::expected<void, std::string> lancer_fil_delai_grace_musique(std::shared_ptr<VeilleGraceMusique> veille);

} // namespace zizuze::coquille
