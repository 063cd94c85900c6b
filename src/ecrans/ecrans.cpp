#include "ecrans/ecrans.hpp"

namespace zizuze::ecrans {

Ecrans::Ecrans() = default;

// Stopping a running server is the owner's job (arreter_serveur_ecrans); the shared
// pieces are released here once their last holder lets go.
Ecrans::~Ecrans() = default;

std::expected<GardeEcrans, std::string> verrouiller_ecrans(Ecrans& ecrans)
{
    auto garde = ecrans.verrou().verrouiller();
    if (garde.empoisonne())
        return std::unexpected(std::string("état des écrans inutilisable"));
    return garde;
}

} // namespace zizuze::ecrans
