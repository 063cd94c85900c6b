#include "coquille/fils/entretien.hpp"

#include "plateforme/fil.hpp"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

namespace zizuze::coquille {

void lecteur_entretien_tour(ConversionsDuLecteur& lecteur)
{
    lecteur.sous_verrou([](TableConversions& table) {
        table.purger();
        for (std::size_t i = 0; i < table.nombre(); ++i) {
            if (!table.en_cours(i))
                continue;
            auto prets = table.morceaux_prets(i);
            std::uint64_t demande = table.dernier_demande(i);
            if (prets && *prets > demande && *prets - demande > AVANCE_MAX_MORCEAUX)
                table.arreter(i);
        }
    });
}

void lecteur_entretien(std::shared_ptr<ConversionsDuLecteur> lecteur, std::stop_token arret,
                       std::chrono::milliseconds periode)
{
    std::mutex m;
    std::condition_variable_any reveil;
    while (true) {
        {
            std::unique_lock l(m);
            if (reveil.wait_for(l, arret, periode, [] { return false; }) || arret.stop_requested())
                return;
        }
        lecteur_entretien_tour(*lecteur);
    }
}

void lancer_lecteur_entretien(std::shared_ptr<ConversionsDuLecteur> lecteur)
{
    static std::once_flag une_fois;
    std::call_once(une_fois, [&] {
        auto fil = plateforme::Fil::lancer("lecteur-entretien",
                                           [lecteur = std::move(lecteur)] { lecteur_entretien(lecteur); });
        if (!fil) {
            std::string ligne = "lecteur : entretien non lancé : " + fil.error() + "\n";
            std::fputs(ligne.c_str(), stderr);
            return;
        }
        fil->detacher();
    });
}

} // namespace zizuze::coquille
