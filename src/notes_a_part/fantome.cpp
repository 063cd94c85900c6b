#include "notes_a_part/fantome.hpp"

#include "cadre/appli/exiger.hpp"

namespace zizuze::notes_a_part {

plateforme::Verrou<Fantome>& fantome()
{
    static plateforme::Verrou<Fantome> f;
    return f;
}

std::atomic<bool>& fantome_actif()
{
    static std::atomic<bool> a{false};
    return a;
}

void fantome_terminer()
{
    fantome_actif().exchange(false);
    auto g = fantome().verrouiller();
    g->est_dehors = false;
}

void note_a_part_fantome(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto etat = x.argument<std::string>("etat");
        if (!etat)
            return std::unexpected(etat.error());
        auto couleur = x.optionnel<std::string>("couleur");
        if (!couleur)
            return std::unexpected(couleur.error());
        if (auto e = appli::exiger_principale(x.requete().fenetre); !e)
            return std::unexpected(e.error());
        if (*etat != "dehors" && *etat != "dedans" && *etat != "fin")
            return std::unexpected("état refusé");
        std::optional<Couleur> teinte = *couleur ? couleur_hex(**couleur) : std::nullopt;
        if (*etat == "fin") {
            fantome_terminer();
        } else {
            {
                auto g = fantome().verrouiller();
                g->est_dehors = *etat == "dehors";
                g->teinte = teinte;
            }
            // Nothing draws a ghost here: the flag comes down again at once.
            if (!fantome_actif().exchange(true))
                fantome_actif().store(false);
        }
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::notes_a_part
