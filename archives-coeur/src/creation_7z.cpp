// Placeholder until the 7z writer lands: creation in 7z answers "non pris en charge".
#include "archives_coeur/creation_7z.hpp"

namespace zizuze::archives {

Resultat ecrire_archive_7z(Ecrivain&, const std::vector<ElementSource>&, const OptionsCreation&, ControleTache&) {
    return std::unexpected(NonPrisEnCharge{"création 7z"});
}

} // namespace zizuze::archives
