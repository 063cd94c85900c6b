// Child processes that never outlive the program. Every child is started from one thread
// that lives as long as the process and asks the kernel to kill it when that thread goes
// (and so when the process ends, even by SIGKILL or a crash); a child whose parent was
// already gone when it asked ends at once.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zizuze::plateforme {

// One change of the child's descriptors, applied in order before the program starts.
struct FluxEnfant {
    enum class Sorte { ouvrir, dupliquer };
    Sorte sorte = Sorte::ouvrir;
    int cible = -1;
    int source = -1;     // dupliquer
    std::string chemin;  // ouvrir
    int drapeaux = 0;    // ouvrir

    static FluxEnfant ouvrir(int cible, std::string chemin, int drapeaux)
    {
        return {Sorte::ouvrir, cible, -1, std::move(chemin), drapeaux};
    }
    static FluxEnfant dupliquer(int source, int cible) { return {Sorte::dupliquer, cible, source, {}, 0}; }
};

struct DemandeEnfant {
    // [0] is the program; a name without '/' is looked up in PATH.
    std::vector<std::string> arguments;
    // "NAME=value" lines; none: the program's own environment.
    std::optional<std::vector<std::string>> environnement;
    std::vector<FluxEnfant> flux;
    std::optional<std::string> dossier;
    // A process group of its own, so that ending it ends what it started.
    bool groupe_propre = false;
    // Background work: the child runs at the lowest processor priority (nice 19), so that
    // the children the user waits for keep the processor while it runs.
    bool arriere_plan = false;
};

// The child's pid, or the errno of a start that failed (the program not run included).
// Signal mask and dispositions start clean in the child.
std::expected<pid_t, int> lancer_enfant(const DemandeEnfant& demande);

// posix_spawn attributes for a child that lives on its own (the desktop's settings, a browser):
// it starts with an empty signal mask and default dispositions, as lancer_enfant's children
// do, whatever the calling thread blocks or the program ignores.
class AttributsSignauxPropres {
public:
    AttributsSignauxPropres();
    ~AttributsSignauxPropres();
    AttributsSignauxPropres(const AttributsSignauxPropres&) = delete;
    AttributsSignauxPropres& operator=(const AttributsSignauxPropres&) = delete;
    // Null when they could not be made (the child then inherits the caller's).
    const posix_spawnattr_t* get() const { return pret_ ? &attributs_ : nullptr; }

private:
    posix_spawnattr_t attributs_;
    bool pret_ = false;
};

// Waits at most `delai` for the child `pid` to end and collects it: its wait status, or
// nothing when it still runs (or is not a child of ours).
std::optional<int> attendre_enfant_pendant(pid_t pid, std::chrono::milliseconds delai);

// True while one of the threads of process `pid` runs or is ready to run and waits for a
// processor (rather than for a device, a lock or time): a background child on a busy machine
// may wait long that way without being stuck.
bool pret_a_tourner(pid_t pid);

} // namespace zizuze::plateforme
