#include "archives_coeur/format.hpp"

namespace zizuze::archives {

const LecteurFormat* lecteur_format(FormatArchive format) {
    switch (format) {
    case FormatArchive::Zip: return lecteur_zip();
    case FormatArchive::SeptZ: return lecteur_7z();
    case FormatArchive::Rar: return lecteur_rar();
    case FormatArchive::Iso: return lecteur_iso();
    case FormatArchive::Cab: return lecteur_cab();
    case FormatArchive::Lzh: return lecteur_lzh();
    case FormatArchive::Ar: return lecteur_ar();
    case FormatArchive::Cpio: return lecteur_cpio();
    default: break;
    }
    auto c = static_cast<int>(format);
    if (c >= 3 && c <= 11) return lecteur_tar();
    return nullptr;
}

} // namespace zizuze::archives
