// The application's side of the worker: starting one worker per request, control lines,
// reading its output lines, and short jobs awaited within a time limit. Failures are
// "code:detail" texts (the engine's codes, "es" for our own input and output).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <variant>

#include <nlohmann/json.hpp>

#include "archives/travail/lignes.hpp"

namespace zizuze::archives {

inline constexpr std::string_view ARGUMENT_TRAVAILLEUR = "--zizuze-archives-travail";

// A started worker process. Its input pipe stays open (control lines; the worker cancels
// at the end of its input). Dropped without being collected, it is waited for in the
// background once its pipes are closed, so that no zombie stays.
class ProcessusTravailleur {
public:
    ProcessusTravailleur(pid_t pid, int entree) : pid_(pid), entree_(entree) {}
    ProcessusTravailleur(const ProcessusTravailleur&) = delete;
    ProcessusTravailleur& operator=(const ProcessusTravailleur&) = delete;
    ~ProcessusTravailleur();

    pid_t pid() const { return pid_; }
    bool collecte() const { return statut_.has_value(); }
    std::optional<int> statut() const { return statut_; }

    // The text and a line feed on the worker's input when it is still open; failures ignored.
    void envoyer(std::string_view ligne);
    void fermer_entree();
    // SIGKILL, unless already collected.
    void tuer();
    // Closes the input and waits for the end (interrupted waits retried).
    void attendre();
    // Closes the input and waits at most `delai`; true once collected.
    bool attendre_pendant(std::chrono::milliseconds delai);

private:
    pid_t pid_;
    int entree_;
    std::optional<int> statut_;
};

struct Travailleur {
    std::unique_ptr<ProcessusTravailleur> enfant;
    LecteurLignes sortie;  // 8192-byte buffer over the worker's output
};

std::expected<Travailleur, std::string> lancer_travailleur(const nlohmann::json& requete);

void envoyer_ligne_travailleur(ProcessusTravailleur& enfant, std::string_view texte);

struct Progression {
    std::uint64_t octets_faits = 0, octets_total = 0, fichiers_faits = 0, fichiers_total = 0;
    std::string nom;
    bool disque = false;  // the work is done, its files are being written to the disk
};
struct Fin {
    nlohmann::json valeur;
};
struct Erreur {
    std::string code, detail;
};
using MessageTravailleur = std::variant<Progression, Fin, Erreur>;

// One output line (without its line end); none when it is not a line of the protocol.
std::optional<MessageTravailleur> lire_ligne_travailleur(std::string_view ligne);

// A short job: starts the worker, waits for its final line at most `secondes`, then always
// sends "annuler", kills and collects it. The result value, or the failure text.
std::expected<nlohmann::json, std::string> executer_travail_archives(const nlohmann::json& requete,
                                                                     std::uint64_t secondes);

inline constexpr std::string_view TEXTE_TRAVAIL_ARRETE = "corrompue:le travail s'est arrêté (archive illisible)";

} // namespace zizuze::archives
