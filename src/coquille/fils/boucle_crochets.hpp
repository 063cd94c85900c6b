// The thread whose event loop carries the remote-control input hooks. It is started once
// per process, publishes its loop in a process-wide slot, and runs it forever.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace zizuze::coquille {

// An event loop that input sources can be attached to (provided by remote control).
class BoucleCrochets {
public:
    enum class Fin { SansSource, Autre };
    virtual ~BoucleCrochets() = default;
    // Runs the loop for at most `duree`; SansSource when it returned because nothing is
    // attached to it.
    virtual Fin tourner(std::chrono::seconds duree) = 0;
    // Makes a running tourner() return (used only to stop the thread in tests).
    virtual void arreter() {}
};

// Builds the loop on the calling thread, publishes it, then runs it for up to 10^9 s at a
// time, waiting 200 ms whenever it returns for lack of sources. `arret` is for tests.
void fil_boucle_crochets(const std::function<std::shared_ptr<BoucleCrochets>()>& fabrique,
                         std::stop_token arret = {});

// The published loop, or null.
std::shared_ptr<BoucleCrochets> boucle_crochets_publiee();

// Waits up to 100 × 10 ms for the loop; when it stays missing, writes
// "X11 : boucle des crochets d'entrée indisponible" to the diagnostic log and returns null.
std::shared_ptr<BoucleCrochets> attendre_boucle_crochets();

// Starts fil_boucle_crochets once per process on a thread of its own.
void lancer_fil_boucle_crochets(std::function<std::shared_ptr<BoucleCrochets>()> fabrique);

} // namespace zizuze::coquille
