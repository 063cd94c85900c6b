#include "musique/partage/billet.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::musique::partage {

using nlohmann::json;

namespace {

constexpr std::string_view PREFIXE = "pm1.";

std::optional<std::int64_t> entier(const json& o, const char* cle)
{
    auto it = o.find(cle);
    if (it == o.end())
        return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    return std::nullopt;
}

const std::string* texte(const json& o, const char* cle)
{
    auto it = o.find(cle);
    return it != o.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

bool uuid(const json& o, const char* cle)
{
    const auto* t = texte(o, cle);
    return t && coquille::forme_uuid(*t);
}

std::optional<json> charge_lue(std::string_view partie)
{
    auto octets = coquille::base64_decoder(partie);
    if (!octets)
        return std::nullopt;
    auto v = json::parse(octets->begin(), octets->end(), nullptr, false);
    if (v.is_discarded() || !v.is_object())
        return std::nullopt;
    return v;
}

// Whether the ticket would be whole without its signature: then it only needs renewing.
std::uint16_t classer(std::string_view charge, std::string_view signature)
{
    auto sig = coquille::base64_decoder(signature);
    if (!sig || sig->size() != 32)
        return 401;
    auto o = charge_lue(charge);
    if (!o)
        return 401;
    const auto v = entier(*o, "v");
    if (!v || *v != 1 || !uuid(*o, "s") || !uuid(*o, "u") || !uuid(*o, "o") || !entier(*o, "x") || !entier(*o, "i"))
        return 401;
    return 498;
}

bool fenetre_valide(std::int64_t i, std::int64_t x, std::int64_t maintenant)
{
    std::int64_t limite_emission = 0, duree = 0;
    if (__builtin_add_overflow(maintenant, 300, &limite_emission) || __builtin_sub_overflow(x, i, &duree))
        return false;
    return x > maintenant && i <= limite_emission && duree <= 3660;
}

} // namespace

std::variant<ChargeBillet, std::uint16_t> lire_billet(const std::optional<std::array<std::uint8_t, 32>>& cle,
                                                      std::string_view billet, std::int64_t maintenant)
{
    if (!cle)
        return std::uint16_t{498};
    if (billet.size() < 4 || billet.size() > 4096 || !billet.starts_with(PREFIXE))
        return std::uint16_t{401};
    const auto reste = billet.substr(PREFIXE.size());
    const auto point = reste.find('.');
    if (point == std::string_view::npos)
        return std::uint16_t{401};
    const auto charge = reste.substr(0, point);
    const auto signature = reste.substr(point + 1);

    const auto attendue = coquille::empreinte_hmac(*cle, {PREFIXE, charge});
    const auto sig = coquille::base64_decoder(signature);
    if (!sig || !coquille::egal_temps_constant(*sig, attendue))
        return classer(charge, signature);
    const auto o = charge_lue(charge);
    if (!o)
        return classer(charge, signature);
    const auto v = entier(*o, "v");
    const auto x = entier(*o, "x");
    const auto i = entier(*o, "i");
    if (!v || *v != 1 || !x || !i || !fenetre_valide(*i, *x, maintenant))
        return classer(charge, signature);
    const auto* s = texte(*o, "s");
    const auto* u = texte(*o, "u");
    const auto* p = texte(*o, "o");
    const auto* c = texte(*o, "c");
    if (!s || !u || !p || !c || !coquille::forme_uuid(*s) || !coquille::forme_uuid(*u) || !coquille::forme_uuid(*p) ||
        !forme_id_partage(*c))
        return classer(charge, signature);
    const auto* k = texte(*o, "k");
    const auto sorte = k ? partage_sorte(*k) : std::nullopt;
    auto t = o->find("t");
    if (!sorte || t == o->end() || !t->is_boolean())
        return classer(charge, signature);
    return ChargeBillet{*s, *u, *p, *c, *sorte, t->get<bool>()};
}

} // namespace zizuze::musique::partage
