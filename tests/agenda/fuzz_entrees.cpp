// Outside input of the calendar module: the stored vault, the loopback redirect's query, the
// id token of a token answer and the addresses given by pages.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "agenda/coffre.hpp"
#include "agenda/connexion.hpp"
#include "agenda/garde.hpp"
#include "agenda/ics.hpp"
#include "agenda/lecture.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    std::string_view t(reinterpret_cast<const char*>(donnees), taille);
    using namespace zizuze::agenda;
    if (auto c = coffre_depuis_texte(t)) {
        // What was read is written back the same way.
        auto relu = coffre_depuis_texte(coffre_en_texte(*c));
        if (!relu || coffre_en_texte(*relu) != coffre_en_texte(*c))
            __builtin_trap();
    }
    (void)decoder_formulaire(t);
    (void)agenda_charge_id_token(t);
    (void)url_agenda_permise("google", t);
    (void)url_agenda_permise("microsoft", t);
    if (auto n = normaliser_lien_ics(t))
        if (normaliser_lien_ics(*n).value_or("") != *n)
            __builtin_trap();
    (void)hote_prive(t);
    return 0;
}
