#include "coquille/relais.hpp"

#include "coquille/systeme.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::coquille {

std::optional<std::pair<std::string, std::string>>
billet_relais(plateforme::Verrou<std::optional<Octets>>& cle,
              const std::function<std::optional<std::string>()>& compte, std::string_view second,
              std::string_view adresse_relais)
{
    std::optional<Octets> secret;
    {
        auto g = cle.verrouiller();
        secret = *g;
    }
    if (!secret)
        return std::nullopt;
    auto id = compte();
    if (!id)
        return std::nullopt;
    std::string charge =
        "pr2." + plateforme::minuscules_ascii(*id) + "." + std::string(second) + "." + std::to_string(maintenant_s());
    std::string signature = base64url_sans_bourrage(empreinte_hmac(*secret, {charge}));
    return std::pair{std::string(adresse_relais), charge + "." + signature};
}

std::string ErreurTunnel::forme() const
{
    if (genre == Genre::Refus)
        return "Refus(" + std::to_string(statut) + ")";
    return "Reseau(" + erreur + ")";
}

std::string FinLien::forme() const
{
    switch (genre) {
    case Genre::Arret:
        return "Arret";
    case Genre::Reseau:
        return "Reseau";
    case Genre::Refus:
        return "Refus(" + std::to_string(code) + ")";
    case Genre::Ferme:
        return "Ferme(" + std::to_string(code) + ")";
    }
    return "Arret";
}

} // namespace zizuze::coquille
