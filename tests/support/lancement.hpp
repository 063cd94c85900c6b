// Test support: the real program started as a user starts it, watched through its journal
// and its answers, and ended with the test.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zizuze::test {

// brenza-desktop as built in this build tree, or the one ZIZUZE_PROGRAMME names (the optimised
// build, in the stage of `make test` that runs the program as users run it).
std::filesystem::path programme_brenza();

// Polls the condition every 100 ms until it holds (true) or its bound passes (false). Every wait
// names its own bound; one that runs out says so on standard error, in the test's output: where
// it was, how long it waited, and `quoi`, what it waited for.
bool attendre(const std::function<bool()>& condition, std::chrono::milliseconds delai, std::string_view quoi = {},
              std::source_location ou = std::source_location::current());

// The lines of a text file (the headless backend's answers, say); none while it does not exist.
std::vector<std::string> lignes_fichier(const std::filesystem::path& fichier);

// The details of the events "zizuze:<nom>" dispatched in a window's page, from the scripts
// file of a headless run (ZIZUZE_SANS_TETE_SCRIPTS), in order; null for an unreadable one.
std::vector<nlohmann::json> evenements_page(const std::filesystem::path& scripts, const std::string& fenetre,
                                            const std::string& nom);

// The quit signals (TERM, INT, HUP) the process blocks or ignores, from /proc ("TERM bloqué",
// "HUP ignoré"...): what would keep `kill` from stopping it. None when it is gone.
std::vector<std::string> signaux_de_sortie_retenus(int pid);

// One launch of a program in a process group of its own (web processes included): standard
// input from /dev/null, both outputs appended to the journal, optionally another working
// folder. The child dies with the test process even when the test crashes, and the group is
// ended at the latest when the object goes.
class Lancement {
public:
    Lancement(const std::vector<std::string>& arguments, const std::filesystem::path& journal,
              const std::optional<std::filesystem::path>& dossier_travail = std::nullopt);
    ~Lancement() { arreter(); }
    Lancement(const Lancement&) = delete;
    Lancement& operator=(const Lancement&) = delete;

    bool lance() const { return pid_ > 0; }
    // The program's own process id (signals meant for it alone, its children in /proc).
    int pid() const { return pid_; }
    // The journal so far (empty while the file does not exist).
    std::string journal() const;

    // The exit status when the program ended by itself within the deadline (128 + signal
    // when a signal ended it); nothing when it still runs.
    std::optional<int> fin(std::chrono::milliseconds delai);

    // SIGTERM to the group, SIGKILL after five seconds; the status is kept.
    void arreter();

private:
    bool a_fini() const;
    void recolter();

    std::filesystem::path journal_;
    int pid_ = -1;
    std::optional<int> statut_;
};

} // namespace zizuze::test
