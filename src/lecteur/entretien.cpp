#include "coquille/fils/entretien.hpp"
#include "lecteur/etat.hpp"

namespace zizuze::lecteur {

namespace {

// The player as its upkeep thread sees it: its conversions, once made.
class EntretienLecteur final : public coquille::ConversionsDuLecteur {
public:
    EntretienLecteur(std::weak_ptr<Lecteur> lecteur,
                     std::function<void(Conversions&, const std::function<void(coquille::TableConversions&)>&)> verrouiller)
        : lecteur_(std::move(lecteur)), verrouiller_(std::move(verrouiller))
    {
    }

    bool sous_verrou(const std::function<void(coquille::TableConversions&)>& passe) override
    {
        auto l = lecteur_.lock();
        if (!l || !l->conversions || !verrouiller_)
            return false;
        verrouiller_(*l->conversions, passe);
        return true;
    }

private:
    std::weak_ptr<Lecteur> lecteur_;
    std::function<void(Conversions&, const std::function<void(coquille::TableConversions&)>&)> verrouiller_;
};

} // namespace

std::shared_ptr<Conversions> conversions_du_lecteur_creer(const std::shared_ptr<Lecteur>& lecteur,
                                                          const FabriqueConversions& fabrique)
{
    std::call_once(lecteur->conversions_faites, [&] {
        lecteur->conversions = fabrique.faire(dossier_du_lecteur(*lecteur));
        lecteur->conversions_pretes.store(true, std::memory_order_release);
        coquille::lancer_lecteur_entretien(std::make_shared<EntretienLecteur>(lecteur, fabrique.verrouiller));
    });
    return lecteur->conversions;
}

std::shared_ptr<Conversions> conversions_du_lecteur(Lecteur& lecteur)
{
    if (!lecteur.conversions_pretes.load(std::memory_order_acquire))
        return nullptr;
    return lecteur.conversions;
}

} // namespace zizuze::lecteur
