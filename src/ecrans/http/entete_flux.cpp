#include "ecrans/http/entete_flux.hpp"

#include <algorithm>

namespace zizuze::ecrans {

std::variant<TeteLue, std::uint16_t, RefusTls> lire_entete_requete(Flux& flux, std::chrono::steady_clock::time_point echeance,
                                                                   std::string deja)
{
    using namespace std::chrono;
    // The deadline holds for every wait of the stream while the head is read (a TLS
    // handshake trickled byte by byte included) and is lifted for the answer.
    flux.regler_echeance(echeance);
    struct Lever {
        Flux& flux;
        ~Lever() { flux.regler_echeance(std::nullopt); }
    } lever{flux};
    std::string tampon = std::move(deja);
    tampon.reserve(1024);
    char lu[2048];
    std::size_t deja_cherche = 0;
    while (true) {
        if (tampon.size() >= 4) {
            // Search only where a new end of head can be (three bytes back).
            const auto depart = deja_cherche >= 3 ? deja_cherche - 3 : 0;
            const auto fin = tampon.find("\r\n\r\n", depart);
            if (fin != std::string::npos) {
                // The head keeps the buffer; what follows it is mostly nothing.
                TeteLue lue;
                lue.reste.assign(tampon, fin + 4);
                tampon.resize(fin);
                lue.tete = std::move(tampon);
                return lue;
            }
            deja_cherche = tampon.size();
            if (tampon.size() > TETE_MAX)
                return std::uint16_t{431};
        }
        const auto reste = duration_cast<milliseconds>(echeance - steady_clock::now());
        if (reste <= milliseconds(0))
            return std::uint16_t{408};
        auto delai = reste <= milliseconds(10) ? milliseconds(10) : std::min(reste, milliseconds(20000));
        if (delai < milliseconds(1))
            delai = milliseconds(1);
        if (!flux.regler_delai_lecture(delai))
            return std::uint16_t{0};
        auto n = flux.lire(lu, sizeof lu);
        if (!n) {
            // A read that waited until the deadline (the TLS handshake included) is cut by it.
            if (n.error().genre == GenreErreurFlux::delai && steady_clock::now() >= echeance)
                return std::uint16_t{408};
            if (n.error().genre == GenreErreurFlux::donnees_invalides)
                return RefusTls{std::move(n.error().message)};
            return std::uint16_t{0};
        }
        if (*n == 0)
            return std::uint16_t{0};
        tampon.append(lu, *n);
    }
}

} // namespace zizuze::ecrans
