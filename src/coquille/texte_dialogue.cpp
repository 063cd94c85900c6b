#include "coquille/texte_dialogue.hpp"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "coquille/texte.hpp"

namespace zizuze::coquille {

std::string texte_pour_dialogue(std::string_view texte, std::size_t maximum)
{
    std::string r;
    std::size_t compte = 0;
    const auto* octets = reinterpret_cast<const std::uint8_t*>(texte.data());
    const auto longueur = static_cast<std::int32_t>(texte.size());
    for (std::int32_t i = 0; i < longueur && compte < maximum;) {
        UChar32 cp;
        U8_NEXT(octets, i, longueur, cp);
        if (cp < 0)
            cp = 0xFFFD;
        // A break between two words keeps them apart: one space, one for CR LF.
        if (fin_de_ligne(static_cast<char32_t>(cp))) {
            if (cp == '\r' && i < longueur && octets[i] == '\n')
                ++i;
            r.push_back(' ');
            ++compte;
            continue;
        }
        const auto type = u_charType(cp);
        const bool joint_emoji = cp == 0x200D || (cp >= 0xE0020 && cp <= 0xE007F);
        if (type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR ||
            (type == U_FORMAT_CHAR && !joint_emoji))
            continue;
        ajouter_utf8(r, static_cast<char32_t>(cp));
        ++compte;
    }
    return r;
}

} // namespace zizuze::coquille
