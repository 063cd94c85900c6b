// The playlist reader on any bytes: M3U text in UTF-8 or Windows-1252, "file:///" entries,
// names. Every entry it gives is free of control characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "musique/edition/listes_m3u.hpp"

using namespace zizuze::musique;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    std::string_view octets(reinterpret_cast<const char*>(donnees), taille);
    auto lue = lire_texte_m3u(octets, "/base");
    for (const auto& p : lue.chemins)
        for (char c : p.native())
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                std::abort();
    (void)nom_liste_propre(lue.nom);
    return 0;
}
