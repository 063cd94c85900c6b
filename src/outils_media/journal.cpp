#include "outils_media/journal.hpp"

#include "plateforme/fichier_atomique.hpp"

#include <string>
#include <unistd.h>

namespace zizuze::outils_media::detail {

void journaliser(std::string_view ligne)
{
    std::string s(ligne);
    s += '\n';
    plateforme::ecrire_tout(STDERR_FILENO, s);
}

} // namespace zizuze::outils_media::detail
