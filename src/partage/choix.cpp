#include "partage/choix.hpp"

namespace zizuze::partage {

plateforme::Verrou<std::optional<ChoixEnAttente>>& choix_partage()
{
    static plateforme::Verrou<std::optional<ChoixEnAttente>> choix;
    return choix;
}

bool liberer_choix()
{
    std::optional<ChoixEnAttente> pris;
    {
        auto c = choix_partage().verrouiller();
        pris.swap(*c);
    }
    if (!pris)
        return false;
    if (pris->attente)
        pris->attente->set_value();
    return true;
}

nlohmann::json lister_sources()
{
    return nlohmann::json::array();
}

} // namespace zizuze::partage
