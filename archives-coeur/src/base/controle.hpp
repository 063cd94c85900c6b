// Task control (counters, current name, pause and cancel) and the copy of entries into a
// receiver: the one road by which entry contents leave a format reader.
#pragma once

#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/modele.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

namespace zizuze::archives {

// One per task, shared with the worker's threads: they set the flags and read the counters;
// the engine only reads the flags and only adds to the counters.
struct ControleTache {
    std::atomic<std::uint64_t> octets_faits{0};
    std::atomic<std::uint64_t> octets_total{0};
    std::atomic<std::uint64_t> entrees_faites{0};
    std::atomic<std::uint64_t> entrees_total{0};
    std::atomic<bool> annule{false};    // never cleared
    // Set with `annule` when the task is cut by its caller's end (the program quits), not by
    // the user: an extraction then leaves its record for the next start to tell.
    std::atomic<bool> coupe{false};
    std::atomic<bool> en_pause{false};
    // Set by a reader that counts its stream's bytes itself (a tar read in one pass): the copy
    // loops then leave octets_faits to it.
    std::atomic<bool> octets_du_flux{false};
    // Set by the caller while the task's files are flushed to the disk, after the work itself.
    std::atomic<bool> ecriture_disque{false};

    std::string lire_nom_courant() const;
    void definir_nom_courant(std::string_view nom);

private:
    mutable std::mutex verrou_nom_;
    std::string nom_courant_;
};

// Waits (80 ms steps) while paused and not cancelled; Annule once cancelled.
Resultat verifier_pause_annulation(const ControleTache& controle);
void nommer_entree_courante(ControleTache& controle, std::string_view chemin);

// Receives the entries a producer offers, in order: commencer_entree (wanted or not),
// ecrire_donnees for each chunk of a wanted entry, finir_entree with its outcome.
// An error answered by commencer_entree or finir_entree ends the walk.
class RecepteurEntrees {
public:
    virtual ~RecepteurEntrees() = default;
    virtual std::expected<bool, ErreurArchive> commencer_entree(const EntreeArchive& entree) = 0;
    virtual Resultat ecrire_donnees(std::span<const std::uint8_t> octets) = 0;
    virtual Resultat finir_entree(const EntreeArchive& entree, const Resultat& issue) = 0;
};

inline constexpr std::size_t taille_morceau = 262144;  // 256 KiB between two checks

// The whole protocol for one entry whose content `lecteur` reads.
Resultat copier_entree(const EntreeArchive& entree, Lecteur& lecteur, RecepteurEntrees& recepteur,
                       ControleTache& controle);
// The chunk loop alone (interrupted reads other than the cancel marker are retried), in
// chunks of at most `morceau` bytes.
Resultat copier_donnees(Lecteur& lecteur, RecepteurEntrees& recepteur, ControleTache& controle,
                        std::size_t morceau = taille_morceau);
// Consumes what is left of a reader, counting nothing.
ResultatEs<void> vider_entree(Lecteur& lecteur, const ControleTache& controle);
// For a branch that knows an entry failed before any byte: asks the receiver, and when it
// wants the entry reports the error with finir_entree.
Resultat signaler_echec_entree(const EntreeArchive& entree, ErreurArchive erreur,
                               RecepteurEntrees& recepteur);

} // namespace zizuze::archives
