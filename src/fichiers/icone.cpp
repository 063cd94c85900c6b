#include "fichiers/icone.hpp"

namespace zizuze::fichiers {

void poser_icone_fichier(const std::filesystem::path&) {}

} // namespace zizuze::fichiers
