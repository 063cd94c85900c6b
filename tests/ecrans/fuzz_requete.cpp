// libFuzzer target: any bytes as a request head. The parser must never crash, and what it
// accepts must keep its promises (method letters, decoded UTF-8 path, at most 64 headers).
// Parsed into a request that held the previous input (as a kept-alive connection does),
// it gives what a fresh parse gives.
#include "ecrans/http/requete.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plateforme/ascii.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const std::string_view tete(reinterpret_cast<const char*>(donnees), taille);
    auto r = zizuze::ecrans::lire_requete(tete);
    if (r) {
        if (r->methode.empty() || r->chemin.empty() || r->chemin.front() != '/' ||
            r->entetes.size() > zizuze::ecrans::ENTETES_MAX || !zizuze::ecrans::utf8_valide(r->chemin))
            std::abort();
        for (char c : r->methode)
            if (c < 'A' || c > 'Z')
                std::abort();
        for (const auto& [nom, valeur] : r->entetes)
            if (nom.empty() || zizuze::plateforme::rogner_ascii(valeur).size() != valeur.size())
                std::abort();
    } else if (r.error() != 400 && r.error() != 431 && r.error() != 505) {
        std::abort();
    }
    static zizuze::ecrans::RequeteLue reutilisee;
    const auto dans = zizuze::ecrans::lire_requete_dans(tete, reutilisee);
    if (dans.has_value() != r.has_value() || (!r && dans.error() != r.error()))
        std::abort();
    if (r && (reutilisee.methode != r->methode || reutilisee.chemin != r->chemin ||
              reutilisee.parametres != r->parametres || reutilisee.entetes != r->entetes))
        std::abort();
    (void)zizuze::ecrans::decoder_formulaire(tete);
    return 0;
}
