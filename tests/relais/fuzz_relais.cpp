// The relay's frame reader and opening-answer checks on arbitrary bytes. The first byte
// picks the part: the upgrade answer's head, or a stream of frames fed in pieces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "coquille/texte.hpp"
#include "relais/trame.hpp"

using namespace zizuze::relais;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    if (taille == 0)
        return 0;
    const std::string octets(reinterpret_cast<const char*>(donnees) + 1, taille - 1);
    if (donnees[0] & 1) {
        (void)statut_poignee(octets);
        (void)relais_accept_conforme(octets, cle_accept_attendue("dGhlIHNhbXBsZSBub25jZQ=="));
        return 0;
    }
    // Fed in pieces of a size taken from the first byte, as reads would bring them.
    const std::size_t morceau = 1 + (donnees[0] >> 1);
    std::string recu;
    Assemblage a;
    std::size_t pos = 0;
    while (true) {
        auto ev = consommer_trame(recu, a);
        if (!ev)
            return 0;
        if (std::holds_alternative<PlusDOctets>(*ev)) {
            if (pos >= octets.size())
                return 0;
            recu.append(octets, pos, morceau);
            pos += morceau;
            continue;
        }
        if (std::holds_alternative<Fragment>(*ev)) {
            if (!a.opcode)
                __builtin_trap();
        } else if (auto* t = std::get_if<Texte>(&*ev)) {
            if (!zizuze::coquille::utf8_valide(t->texte))
                __builtin_trap();
        } else if (auto* c = std::get_if<Controle>(&*ev)) {
            if (c->opcode == FERMETURE) {
                auto [code, raison] = lire_fermeture(c->charge);
                if (!zizuze::coquille::utf8_valide(raison) || (c->charge.size() < 2 && code != 1005))
                    __builtin_trap();
            }
        } else if (std::get<Binaire>(*ev).octets.size() > TRAME_MAX) {
            __builtin_trap();
        }
        if (a.octets.size() > TRAME_MAX)
            __builtin_trap();
    }
}
