// The worker's output lines as the application reads them, and the request keys as the
// worker reads them: any bytes, no crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "archives/travail/processus.hpp"
#include "archives/travail/requete.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    std::string_view ligne(reinterpret_cast<const char*>(donnees), taille);
    (void)zizuze::archives::lire_ligne_travailleur(ligne);
    auto requete = nlohmann::json::parse(ligne, nullptr, false);
    if (!requete.is_discarded()) {
        (void)zizuze::archives::texte_requete(requete, "op");
        (void)zizuze::archives::entier_requete(requete, "niveau");
        (void)zizuze::archives::interrupteur_requete(requete, "reprise");
        (void)zizuze::archives::textes_requete(requete, "sources");
        (void)zizuze::archives::indices_requete(requete, "indices");
    }
    return 0;
}
