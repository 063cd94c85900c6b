// The snapshot of open documents as a later start reads it, and the page-supplied texts
// the documents module cleans: any bytes, no crash, and what comes out keeps its rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "documents/instantane.hpp"
#include "documents/position.hpp"
#include "documents/question.hpp"
#include "documents/reouverture.hpp"

using namespace zizuze;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    std::string_view texte(reinterpret_cast<const char*>(donnees), taille);
    (void)documents::titre_de_document(texte);
    (void)documents::extension_de_nom(texte);
    (void)documents::reference_cellule_valide(texte);

    auto fichier = nlohmann::json::parse(texte, nullptr, false);
    if (fichier.is_discarded())
        return 0;
    (void)documents::documents_ouverts_acceptes(fichier, 1'700'000'000'000, true);
    if (fichier.is_object())
        (void)documents::messagerie_visible(fichier);
    auto liste = fichier.is_object() && fichier.contains("documents") ? fichier["documents"] : fichier;
    if (!liste.is_array())
        liste = nlohmann::json::array({liste});
    for (const auto& fiche : liste) {
        const nlohmann::json* position = fiche.is_object() && fiche.contains("position") ? &fiche["position"] : &fiche;
        std::string suffixe = documents::suffixe_reprise(position);
        if (!suffixe.starts_with("&reprise=1"))
            std::abort();
        if (auto p = documents::position_nettoyer(position)) {
            // A cleaned position is stable.
            if (documents::position_nettoyer(&*p) != p)
                std::abort();
        }
    }
    return 0;
}
