#include "relais/tunnel.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "relais/trame.hpp"

namespace zizuze::relais {

std::expected<std::size_t, ecrans::ErreurFlux> tunnel_lire(Tunnel& t, char* tampon, std::size_t taille)
{
    while (t.position >= t.courant.size()) {
        if (t.fin)
            return std::size_t{0};
        auto m = relais_lire_message(t.lien);
        if (!m)
            return std::unexpected(m.error());
        if (auto* b = std::get_if<Binaire>(&*m)) {
            t.courant = std::move(b->octets);
            t.position = 0;
        } else if (std::holds_alternative<Fermeture>(*m)) {
            t.fin = true;
        } else {
            return std::unexpected(ecrans::ErreurFlux{ecrans::GenreErreurFlux::donnees_invalides, "texte dans un tunnel"});
        }
    }
    const auto n = std::min(taille, t.courant.size() - t.position);
    if (n > 0)
        std::memcpy(tampon, t.courant.data() + t.position, n);
    t.position += n;
    return n;
}

std::expected<std::size_t, ecrans::ErreurFlux> tunnel_ecrire(Tunnel& t, std::string_view octets)
{
    if (t.fin || t.lien.fermeture_envoyee)
        return std::unexpected(ecrans::ErreurFlux{ecrans::GenreErreurFlux::coupure, "tunnel fermé"});
    if (octets.empty())
        return std::size_t{0};
    const auto n = std::min(octets.size(), ECRITURE_TUNNEL_MAX);
    if (auto e = relais_ecrire_trame(t.lien, BINAIRE, octets.substr(0, n)); !e)
        return std::unexpected(e.error());
    return n;
}

std::expected<std::size_t, ecrans::ErreurFlux> tunnel_ecrire_vecteurs(Tunnel& t, std::span<const std::string_view> tranches)
{
    for (auto tranche : tranches)
        if (!tranche.empty())
            return tunnel_ecrire(t, tranche);
    return tunnel_ecrire(t, std::string_view());
}

void relais_fermer(Tunnel t, std::uint16_t code, std::string_view raison)
{
    using namespace std::chrono;
    relais_envoyer_fermeture(t.lien, code, raison);
    t.lien.delais->lecture_ms.exchange(500);
    const auto debut = steady_clock::now();
    while (!t.fin && steady_clock::now() - debut < milliseconds(500)) {
        auto m = relais_lire_message(t.lien);
        if (!m || std::holds_alternative<Fermeture>(*m))
            break;
    }
    relais_couper_socket(t.lien);
}

} // namespace zizuze::relais
