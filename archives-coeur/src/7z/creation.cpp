// 7z creation goes to the engine's own 7z writer.
#include "archives_coeur/7z/creation.hpp"
#include "archives_coeur/7z/ecrivain.hpp"

namespace zizuze::archives {

Resultat ecrire_archive_7z(Ecrivain& sortie, const std::vector<ElementSource>& elements, const OptionsCreation& options,
                           ControleTache& controle) {
    return ecrire_7z(sortie, elements, options, controle);
}

} // namespace zizuze::archives
