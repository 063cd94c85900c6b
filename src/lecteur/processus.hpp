// A long-lived child of the player (a walk, a montage, an encoder test): started without a
// shell in a process group of its own, polled without blocking, ended and reaped. Dropping
// a child that still runs ends it.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zizuze::lecteur {

enum class Flux { nul, tuyau };
// A child the user waits for, or background work that yields the processor to those.
enum class Priorite { normale, arriere_plan };

class Processus {
public:
    Processus() = default;
    Processus(Processus&& autre) noexcept;
    Processus& operator=(Processus&& autre) noexcept;
    ~Processus();

    // Standard input is always /dev/null. A piped output's read end is in sortie/erreurs.
    static std::expected<Processus, std::string> lancer(const std::filesystem::path& programme,
                                                        const std::vector<std::string>& arguments, Flux sortie,
                                                        Flux erreurs, Priorite priorite = Priorite::normale);

    // None while it runs; the wait status once it ended (then reaped); an error text.
    std::expected<std::optional<int>, std::string> essayer_attendre();
    // SIGKILL to its group; the system's text when that fails.
    std::expected<void, std::string> tuer();
    // Waits for its end (reaps it); the wait status, -1 when unknown.
    int attendre();

    bool actif() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int sortie = -1;  // read end of its standard output; the caller owns it
    int erreurs = -1; // read end of its standard error; the caller owns it

private:
    pid_t pid_ = -1;
};

// "exit status: 1", "signal: 9 (SIGKILL)".
std::string texte_statut_enfant(int statut);

} // namespace zizuze::lecteur
