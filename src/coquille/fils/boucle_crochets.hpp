// The thread whose event loop carries the remote-control input hooks. It publishes its loop
// in a process-wide slot and runs it forever; it is started again only when the last start
// could not build its loop.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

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
// A factory that gives no loop is published as a failure, which ends the waits at once.
void fil_boucle_crochets(const std::function<std::shared_ptr<BoucleCrochets>()>& fabrique,
                         std::stop_token arret = {});

// The published loop, or null.
std::shared_ptr<BoucleCrochets> boucle_crochets_publiee();

// Waits for the loop until `limite`. When it stays missing (or could not be built), writes
// "X11 : boucle des crochets d'entrée indisponible" to the diagnostic log and returns the reason.
std::expected<std::shared_ptr<BoucleCrochets>, std::string>
attendre_boucle_crochets(std::chrono::steady_clock::time_point limite);

// Starts fil_boucle_crochets on a thread of its own unless one runs or its loop is
// published: once per process, or again after a start whose factory gave no loop.
void lancer_fil_boucle_crochets(std::function<std::shared_ptr<BoucleCrochets>()> fabrique);

} // namespace zizuze::coquille
