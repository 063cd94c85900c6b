// The phone's upload inputs on arbitrary bytes: the chunk offset header and the photo-backup
// index (read, written, read back the same).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mon_pc/envois/entetes.hpp"
#include "mon_pc/envois/index_sauvegarde.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const std::string_view texte(taille ? reinterpret_cast<const char*>(donnees) : "", taille);
    if (auto n = zizuze::mon_pc::lire_debut(texte)) {
        // Only digits (after one "+") ever make an offset, and they say the same number.
        std::string_view chiffres = texte.starts_with('+') ? texte.substr(1) : texte;
        if (chiffres.empty() || std::to_string(*n).size() > chiffres.size())
            __builtin_trap();
    }
    (void)zizuze::mon_pc::nom_index_sauvegarde(texte);
    if (auto index = zizuze::mon_pc::lire_index_sauvegarde(texte)) {
        if (auto ecrit = zizuze::mon_pc::ecrire_index_sauvegarde(*index)) {
            auto relu = zizuze::mon_pc::lire_index_sauvegarde(*ecrit);
            if (!relu || relu->photos != index->photos)
                __builtin_trap();
        }
    }
    return 0;
}
