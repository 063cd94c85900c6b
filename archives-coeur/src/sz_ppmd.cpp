#include "archives_coeur/sz_codeurs.hpp"
namespace zizuze::archives::sz {
ResultatSz<std::unique_ptr<Lecteur>> lecteur_ppmd(Lecteur&, std::span<const std::uint8_t>, std::uint64_t) {
    return std::unexpected(ErreurSz{ErreurSz::Genre::Methode, "ppmd", {}});
}
}
