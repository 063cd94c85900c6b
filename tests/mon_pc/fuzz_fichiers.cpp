// The settings reader and writer and the journal's line handling on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mon_pc/stockage/config.hpp"
#include "mon_pc/stockage/journal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const std::string_view texte(taille ? reinterpret_cast<const char*>(donnees) : "", taille);
    if (auto c = zizuze::mon_pc::lire_config(texte)) {
        // What was read is written, and reads back the same.
        auto ecrit = zizuze::mon_pc::ecrire_config(*c);
        if (ecrit) {
            auto relu = zizuze::mon_pc::lire_config(*ecrit);
            if (!relu || zizuze::mon_pc::ecrire_config(*relu) != ecrit)
                __builtin_trap();
        }
    }
    (void)zizuze::mon_pc::lignes_journal(texte);
    (void)zizuze::mon_pc::dernieres_lignes(texte, 3);
    return 0;
}
