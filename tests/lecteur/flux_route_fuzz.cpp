// The HLS route's variant and segment names, as pages send them: any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lecteur/flux/schema.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const std::string_view texte(taille ? reinterpret_cast<const char*>(donnees) : "", taille);
    const auto barre = texte.find('/');
    const auto variante = zizuze::lecteur::lire_variante(texte.substr(0, barre));
    if (variante) {
        if (variante->audio > 63 || (variante->image && (variante->lettre != 'c' || *variante->image > 1023)))
            __builtin_trap();
        (void)zizuze::lecteur::cle_conversion("7", *variante);
    }
    if (barre != std::string_view::npos) {
        auto nom = zizuze::lecteur::lire_nom_flux(texte.substr(barre + 1));
        if (nom && *nom && **nom > 9999999)
            __builtin_trap();
    }
    return 0;
}
