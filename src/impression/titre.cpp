#include "impression/titre.hpp"

#include <cstring>

#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::impression {

std::expected<void, std::string> verifier_pdf_impression(std::span<const std::uint8_t> octets)
{
    if (octets.size() > TAILLE_MAX_IMPRESSION)
        return std::unexpected("PDF trop gros pour l'impression");
    if (octets.size() < 8 || std::memcmp(octets.data(), "%PDF-", 5) != 0)
        return std::unexpected("contenu attendu : un PDF");
    return {};
}

std::string titre_impression(const std::optional<std::string>& entete_nom)
{
    const std::string nom = coquille::texte_depuis_octets(entete_nom ? plateforme::decoder_pourcent_octets(*entete_nom) : "");
    std::string garde;
    std::size_t n = 0;
    for (std::size_t i = 0; i < nom.size() && n < 120;) {
        const auto octet = static_cast<unsigned char>(nom[i]);
        std::size_t l = octet < 0x80 ? 1 : octet < 0xE0 ? 2 : octet < 0xF0 ? 3 : 4;
        l = std::min(l, nom.size() - i);
        char32_t c = octet;
        if (l == 2)
            c = ((octet & 0x1Fu) << 6) | (static_cast<unsigned char>(nom[i + 1]) & 0x3Fu);
        else if (l > 2)
            c = 0x800; // outside every tested range
        if (!(c < 32 || (c >= 127 && c <= 159))) {
            if (c == '/' || c == ':' || c == '\\')
                garde += '_';
            else
                garde.append(nom, i, l);
            ++n;
        }
        i += l;
    }
    std::string r(coquille::rogner(garde));
    return r.empty() ? std::string("ZIZUZE") : r;
}

} // namespace zizuze::impression
