// (Re)starting the server from the settings held in Ecrans; called with the state's lock held.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ecrans/ecrans.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::ecrans {

struct ServeurEnMarche {
    std::shared_ptr<std::atomic<bool>> arret;
    std::shared_ptr<ContexteServeur> contexte;
    // optional: Fil's default constructor cannot be instantiated outside its own file.
    std::optional<plateforme::Fil> serveur;
    std::vector<plateforme::Fil> fils_extensions; // the threads extensions run beside it
    std::shared_ptr<std::atomic<bool>> echec_serveur = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> echec_extensions = std::make_shared<std::atomic<bool>>(false);
    std::uint16_t port = 0;
};

// Stops what runs, then starts again by the settings; the outcome is left in the data
// (`serveur` with its port, or `erreur`).
void demarrer_serveur_ecrans(DonneesEcrans& donnees);

// Stops the running server, if any, and waits for its threads.
void arreter_serveur_ecrans(DonneesEcrans& donnees);

// Binds the first free port: the saved one, then 47800..47809 without it.
std::expected<std::pair<int, std::uint16_t>, std::string> lier_port(std::uint16_t prefere);

// Removes ".zizuze-depot-*.part" files older than one hour from the phone folder.
void effacer_envois_interrompus(const std::filesystem::path& dossier);

// Body of the start-up thread: lock, load, start when sharing or music is on.
void ecrans_fil_demarrage(Ecrans& ecrans);

} // namespace zizuze::ecrans
