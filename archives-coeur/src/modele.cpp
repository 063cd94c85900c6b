#include "archives_coeur/modele.hpp"

#include <iterator>

namespace zizuze::archives {

std::string_view texte_piege(Piege p) {
    static constexpr std::string_view t[] = {"remontee", "absolu", "nom-reserve", "lien", "nom-invalide"};
    return t[static_cast<int>(p)];
}

std::string_view texte_executable(Executable e) { return e == Executable::Oui ? "oui" : "trompeur"; }

std::string_view libelle_format(FormatArchive f) {
    static constexpr std::string_view t[] = {"zip", "7z", "rar", "tar", "tar.gz", "tar.bz2",
                                             "tar.xz", "tar.zst", "gz", "bz2", "xz", "zst",
                                             "iso", "cab", "lzh", "ar", "cpio"};
    auto i = static_cast<std::size_t>(f);
    return i < std::size(t) ? t[i] : "";
}

} // namespace zizuze::archives
