#include "mon_pc/hasard.hpp"

#include <array>
#include <vector>

#include <openssl/evp.h>

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"

namespace zizuze::mon_pc {

std::optional<std::string> hasard_hex(std::size_t n)
{
    std::vector<std::uint8_t> octets(n);
    if (coquille::octets_hasard(octets) != 0)
        return std::nullopt;
    return coquille::en_hexa(octets);
}

std::string sha256_hex(std::string_view octets)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int taille = 0;
    // The empty view may point nowhere: the digest of nothing is asked with a valid pointer.
    static const char rien = 0;
    if (EVP_Digest(octets.empty() ? &rien : octets.data(), octets.size(), md.data(), &taille, EVP_sha256(), nullptr) != 1)
        return {};
    return coquille::en_hexa(std::span<const std::uint8_t>(md.data(), taille));
}

bool empreintes_egales(std::string_view a, std::string_view b)
{
    return coquille::egal_temps_constant(a, b);
}

} // namespace zizuze::mon_pc
