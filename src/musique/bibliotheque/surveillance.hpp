// The library folder watch: the record of watched and failed folders, the reconciliation
// with the index's folders, and the loop that lets changes settle and hands them over as
// one refresh request.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "cadre/application.hpp"
#include "musique/bibliotheque/chemins.hpp"
#include "musique/bibliotheque/veilleur.hpp"
#include "musique/etat.hpp"

namespace zizuze::musique {

struct SurveillanceMusique {
    std::vector<std::filesystem::path> dossiers_surveilles;
    std::vector<std::filesystem::path> dossiers_en_echec;
    std::shared_ptr<VeilleurMusique> veilleur;
    // Dropping the record closes the channel, which ends the watch loop.
    ~SurveillanceMusique()
    {
        if (veilleur)
            veilleur->fermer();
    }
};

// Timings of the watch loop.
struct DelaisVeille {
    std::chrono::milliseconds attente{1000};
    std::chrono::milliseconds calme{3000};
    std::chrono::milliseconds plus_long{60000};
    std::chrono::milliseconds stable{4000};
    // Failed watches tried again; a folder watched again is walked anew.
    std::chrono::milliseconds reessai{600000};
};

// Kind of one changed path: 0 walk it (a folder, or gone), 1 list its folder (a music
// file changed), 2 read its folder again (a cover changed), 3 nothing to do.
struct ChangementClasse {
    int sorte = 3;
    std::filesystem::path chemin;
};
ChangementClasse classer_changement(const std::filesystem::path& chemin);
void ranger_changement(DemandeRelecture& demande, const ChangementClasse& changement);

// What the loop does outside itself: hand a request over (false: a pass is running,
// keep it), and retry the failed watches.
struct ActionsVeille {
    std::function<bool(const DemandeRelecture&)> remettre;
    std::function<void()> reessayer;
};

void boucle_veille_musique(std::shared_ptr<VeilleurMusique> veilleur, ActionsVeille actions, DelaisVeille delais = {});

// Makes the watched folders match the index's; `forcer` watches everything anew.
void surveiller_dossiers_musique(const cadre::Application& appli, bool forcer);
void surveiller_dossiers_musique_avec(std::shared_ptr<Musique> etat, bool forcer, std::function<void(std::shared_ptr<VeilleurMusique>)> demarrer_boucle);

// Some folder failed to be watched (a root, or a folder below one): the retry has work.
bool surveillance_a_reprendre(const SurveillanceMusique& s);

// Iterator helpers of the reconciliation.
std::optional<std::filesystem::path> dossiers_a_surveiller(std::span<const std::filesystem::path>& l,
                                                           std::span<const std::filesystem::path> k, bool reprise);
std::optional<std::filesystem::path> dossiers_a_oublier(std::span<const std::filesystem::path>& w,
                                                        std::span<const std::filesystem::path> a,
                                                        std::span<const std::filesystem::path> b, bool reprise);

} // namespace zizuze::musique
