// 7z creation goes to the engine's own 7z writer.
#include "archives_coeur/creation_7z.hpp"
#include "archives_coeur/sz_ecrivain.hpp"

namespace zizuze::archives {

Resultat ecrire_archive_7z(Ecrivain& sortie, const std::vector<ElementSource>& elements, const OptionsCreation& options,
                           ControleTache& controle) {
    return ecrire_7z(sortie, elements, options, controle);
}

} // namespace zizuze::archives
