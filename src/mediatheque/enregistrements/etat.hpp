// The media library's in-memory state, its one lock, and the shared media context.
#pragma once

#include "mediatheque/enregistrements/cache/cache.hpp"
#include "mediatheque/enregistrements/cache/parcours.hpp"
#include "mediatheque/enregistrements/reglage.hpp"
#include "mediatheque/enregistrements/tache_piste.hpp"
#include "outils_media/chemins.hpp"
#include "plateforme/verrou.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zizuze::lecteur {
struct Conversions; // the on-the-fly conversions (lecteur/flux/conversions.hpp)
}

namespace zizuze::mediatheque {

// Made by the catalogue build and by the folder watcher; only held here.
struct CatalogueConstruit;
class Surveillance;

struct DossierMediatheque {
    std::string nom;                // first component of every library path
    std::filesystem::path chemin;   // real path
    bool herite = false;            // receives the old paths when migrating settings

    bool operator==(const DossierMediatheque&) const = default;
};

using OutilsFfmpeg = outils_media::CheminsOutils;

struct EtatMediatheque {
    Reglage reglage;
    std::vector<DossierMediatheque> dossiers;
    std::shared_ptr<CatalogueConstruit> catalogue; // null: empty
    std::vector<DossierParcouru> parcours;
    std::string etape;
    std::vector<TachePiste> taches;
    Cache cache;
    std::optional<OutilsFfmpeg> outils;
    std::optional<std::string> outils_installation;
    std::optional<std::chrono::steady_clock::time_point> dernier_parcours;
    // Immutable and shared, so that servers send it without holding the lock.
    std::shared_ptr<const std::string> instantane = std::make_shared<const std::string>();
    std::uint64_t identifies = 0;
    std::uint64_t a_identifier = 0;
    std::shared_ptr<Surveillance> surveillance; // active while held here
    std::vector<std::string> non_surveilles;    // virtual paths of the folders the watch could not take
    // Posters that no frame of their video gave, by video, time, width class, size and date.
    std::set<std::string> affiches_manquees;
    std::uint64_t generation = 0;
    std::array<std::uint8_t, 32> empreinte{};
    bool charge = false;
};

using GardeMediatheque = plateforme::Verrou<EtatMediatheque>::Garde;
using RappelPages = std::function<void(const std::string& evenement)>;

struct ContexteMediatheque {
    explicit ContexteMediatheque(std::optional<std::filesystem::path> dossier) : dossier(std::move(dossier)) {}

    const std::optional<std::filesystem::path> dossier; // data folder; absent: nothing read or written
    plateforme::Verrou<EtatMediatheque> etat;
    std::atomic<bool> occupe{false};  // a work thread runs
    std::atomic<bool> refaire{false}; // a new pass is wanted
    std::shared_ptr<std::atomic<bool>> arret = std::make_shared<std::atomic<bool>>(false);
    plateforme::Verrou<std::optional<RappelPages>> rappel; // lock of its own
    std::mutex reconstruction; // one catalogue rebuild at a time (it builds outside the state's lock)
    std::atomic<bool> reconstruction_voulue{false}; // a rebuild on its own thread is asked for
    std::atomic<bool> reconstruction_lancee{false}; // that thread runs
    // The phones' on-the-fly conversions (lecteur::flux_produire_morceau, conversions_vider);
    // set by whoever makes the context (the program: lecteur::flux_effacer_anciens(dossier, 2)).
    std::shared_ptr<lecteur::Conversions> conversions;
};

// Takes the lock. A lock left poisoned by a holder that failed is taken over with the data
// as that holder left it, and "médiathèque : état récupéré après une panique" is logged,
// at this and every later taking.
GardeMediatheque mediatheque_verrouiller(ContexteMediatheque& contexte);

// The current catalogue snapshot, read under the lock and kept after it.
std::shared_ptr<const std::string> catalogue_poignee(ContexteMediatheque& contexte);

// <data folder>/mediatheque/images, neither made nor checked.
std::optional<std::filesystem::path> mediatheque_dossier_images(const std::optional<std::filesystem::path>& dossier);

} // namespace zizuze::mediatheque
