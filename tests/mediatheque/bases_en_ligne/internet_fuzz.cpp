// Outside bytes met by the network clients: response heads, chunked bodies, numbers, and
// Wikidata entities. Nothing may crash, and decoded texts stay valid UTF-8.
#include "coquille/texte.hpp"
#include "internet/internet.hpp"
#include "internet/internet_json.hpp"
#include "internet/internet_texte.hpp"
#include "mediatheque/bases_en_ligne/wikidata.hpp"
#include "plateforme/ascii.hpp"

#include <cstdlib>

using namespace zizuze::internet;
using namespace zizuze::mediatheque;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    std::string_view octets(reinterpret_cast<const char*>(donnees), taille);
    if (!zizuze::coquille::utf8_valide(texte_reseau::utf8_avec_remplacement(octets)))
        std::abort();
    if (auto tete = texte_reseau::entetes_analyser(octets))
        for (const auto& [nom, valeur] : tete->entetes)
            if (!zizuze::coquille::utf8_valide(nom) || !zizuze::coquille::utf8_valide(valeur))
                std::abort();
    if (auto corps = internet_lire_morceaux(octets); corps && corps->size() > octets.size())
        std::abort();
    (void)zizuze::plateforme::lire_decimal(octets);
    (void)texte_reseau::lire_hexadecimal(octets);
    (void)texte_reseau::mots(octets);
    (void)internet_analyser_adresse(octets);
    // Read as network bodies are: nesting past the client's limit never gets this far.
    if (auto entite = internet_analyser_json(octets)) {
        (void)wikidata_candidat(*entite, "fr");
        (void)wikidata_series_du_film(*entite);
        (void)wikidata_voisins(*entite);
    }
    return 0;
}
