// The notes and mini-window files, the main page's note list, page titles and site paths,
// fed with any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mini/commandes.hpp"
#include "mini/etat.hpp"
#include "notes_a_part/fichier.hpp"
#include "notes_a_part/liste_menu.hpp"
#include "notes_a_part/textes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    using namespace zizuze;
    std::string_view texte(taille ? reinterpret_cast<const char*>(donnees) : "", taille);
    const auto& fr = notes_a_part::textes_pour_langue("fr");
    auto notes = notes_a_part::lire_notes_a_part(texte);
    if (notes_a_part::lire_notes_a_part(notes_a_part::texte_notes_a_part(notes)) != notes)
        __builtin_trap();
    auto mini = mini::lire_mini_fenetres(texte);
    (void)mini::texte_mini_fenetres(mini);
    (void)notes_a_part::titre_note_propre(texte, fr.sans_titre);
    (void)notes_a_part::titre_fenetre_note(texte, fr);
    (void)mini::mini_chemin_en_url(texte);
    (void)notes_a_part::couleur_hex(texte);
    auto j = nlohmann::json::parse(texte, nullptr, false);
    if (!j.is_discarded())
        (void)notes_a_part::notes_du_menu(j, fr);
    return 0;
}
