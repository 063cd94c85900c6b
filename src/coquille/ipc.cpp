#include "coquille/ipc.hpp"

#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::coquille {

namespace {

const std::string octets_attendus = "contenu attendu en octets bruts";

} // namespace

std::expected<std::vector<std::uint8_t>, std::string> lire_octets_ipc(const nlohmann::json& valeur)
{
    if (valeur.is_string())
        return base64_souple(valeur.get_ref<const std::string&>());
    if (valeur.is_array()) {
        std::vector<std::uint8_t> octets;
        octets.reserve(valeur.size());
        for (const auto& e : valeur) {
            // Only integers as written: 1.0 and 1e2 are floating-point numbers for the parser.
            if (e.is_number_unsigned()) {
                auto v = e.get<std::uint64_t>();
                if (v > 255)
                    return std::unexpected(octets_attendus);
                octets.push_back(static_cast<std::uint8_t>(v));
            } else if (e.is_number_integer()) {
                auto v = e.get<std::int64_t>();
                if (v < 0 || v > 255)
                    return std::unexpected(octets_attendus);
                octets.push_back(static_cast<std::uint8_t>(v));
            } else {
                return std::unexpected(octets_attendus);
            }
        }
        return octets;
    }
    if (valeur.is_object()) {
        auto it = valeur.find("base64");
        if (it != valeur.end() && it->is_string())
            return base64_souple(it->get_ref<const std::string&>());
    }
    return std::unexpected(octets_attendus);
}

std::expected<std::vector<std::uint8_t>, std::string> lire_octets_ipc(const CorpsIpc& corps)
{
    if (const auto* brut = std::get_if<std::vector<std::uint8_t>>(&corps))
        return *brut;
    return lire_octets_ipc(std::get<nlohmann::json>(corps));
}

std::optional<std::string> entete_texte(const EntetesIpc& entetes, std::string_view nom)
{
    for (const auto& [n, v] : entetes) {
        if (!plateforme::egal_sans_casse_ascii(n, nom))
            continue;
        for (unsigned char c : v)
            if (c != '\t' && (c < 32 || c > 126))
                return std::nullopt;
        return v;
    }
    return std::nullopt;
}

} // namespace zizuze::coquille
