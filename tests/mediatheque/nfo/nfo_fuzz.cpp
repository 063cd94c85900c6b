// Fuzz target: the .nfo reader and the side-text decoder on any bytes, with the promises
// callers rely on (never a failure, bounded lists, valid identifiers, UTF-8 out).
#include "coquille/texte.hpp"
#include "mediatheque/catalogue/chemins_bibliotheque.hpp"
#include "mediatheque/nfo/nfo.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace zizuze;
using namespace zizuze::mediatheque;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const std::string octets(reinterpret_cast<const char*>(donnees), taille);
    const auto texte = coquille::texte_depuis_octets(octets);
    const auto lu = nfo_analyser(texte);
    if (lu.acteurs.size() > 30 || lu.genres.size() > 6 || lu.realisateurs.size() > 4)
        std::abort();
    if (lu.annee && (*lu.annee < 1880 || *lu.annee > 2100))
        std::abort();
    if (lu.wikidata && (lu.wikidata->size() < 2 || lu.wikidata->front() != 'Q'))
        std::abort();
    for (const auto& a : lu.acteurs)
        if (a.nom.empty())
            std::abort();
    if (lu.duree_min && *lu.duree_min == 0)
        std::abort();
    // What we write reads back as written.
    if (lu.titre) {
        const auto relu = nfo_analyser(nfo_ecrire(*lu.titre, lu.annee, lu.wikidata));
        if (relu.balise_racine != "movie" || relu.annee != lu.annee || relu.wikidata != lu.wikidata)
            std::abort();
    }
    if (!coquille::utf8_valide(texte_decoder(octets)))
        std::abort();
    return 0;
}
