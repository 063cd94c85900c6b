#include "ecrans/ecrans.hpp"

#include "ecrans/billets.hpp"
#include "ecrans/demarrage.hpp"
#include "ecrans/table_identifiants.hpp"

namespace zizuze::ecrans {

Ecrans::Ecrans()
{
    auto d = donnees_.verrouiller();
    d->identifiants = std::make_shared<plateforme::Verrou<TableIdentifiants>>();
    d->cle_billets = std::make_shared<DetenteurCleBillets>();
    d->cle_billets_precedente = std::make_shared<DetenteurCleBillets>();
}

// A server still running when the state goes (end of the run) is stopped and waited for.
Ecrans::~Ecrans()
{
    auto d = donnees_.verrouiller();
    arreter_serveur_ecrans(*d);
}

std::expected<GardeEcrans, std::string> verrouiller_ecrans(Ecrans& ecrans)
{
    auto garde = ecrans.verrou().verrouiller();
    if (garde.empoisonne())
        return std::unexpected(std::string("état des écrans inutilisable"));
    return garde;
}

} // namespace zizuze::ecrans
