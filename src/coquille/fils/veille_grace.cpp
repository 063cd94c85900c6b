#include "coquille/fils/veille_grace.hpp"

#include "plateforme/fil.hpp"

#include <thread>

namespace zizuze::coquille {

void fil_delai_grace_musique(std::shared_ptr<VeilleGraceMusique> veille,
                             std::function<HorlogeGrace::time_point()> maintenant,
                             std::function<void(HorlogeGrace::time_point)> dormir_jusqua)
{
    if (!dormir_jusqua)
        dormir_jusqua = [](HorlogeGrace::time_point t) { std::this_thread::sleep_until(t); };
    while (true) {
        std::optional<HorlogeGrace::time_point> attendre;
        veille->sous_verrou([&](AccesGraceMusique& etat) {
            auto echeance = etat.echeance();
            if (!echeance || etat.flux_musique() > 0 || maintenant() >= *echeance) {
                etat.finir_grace();
                etat.appliquer_musique();
                return;
            }
            attendre = *echeance;
        });
        if (!attendre)
            return;
        // The lock is not held while sleeping.
        dormir_jusqua(*attendre);
    }
}

std::expected<void, std::string> lancer_fil_delai_grace_musique(std::shared_ptr<VeilleGraceMusique> veille)
{
    auto fil = plateforme::Fil::lancer("zizuze-veille-musique",
                                       [veille = std::move(veille)] { fil_delai_grace_musique(veille); });
    if (!fil)
        return std::unexpected(fil.error());
    fil->detacher();
    return {};
}

} // namespace zizuze::coquille
