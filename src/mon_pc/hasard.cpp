#include "mon_pc/hasard.hpp"

#include <array>
#include <cerrno>
#include <memory>
#include <unistd.h>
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

std::expected<std::string, int> sha256_fichier_hex(int fd)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return std::unexpected(ENOMEM);
    std::vector<unsigned char> bloc(1048576);
    off_t position = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, bloc.data(), bloc.size(), position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(errno);
        if (n == 0)
            break;
        if (EVP_DigestUpdate(ctx.get(), bloc.data(), static_cast<std::size_t>(n)) != 1)
            return std::unexpected(ENOMEM);
        position += n;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int taille = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md.data(), &taille) != 1)
        return std::unexpected(ENOMEM);
    return coquille::en_hexa(std::span<const std::uint8_t>(md.data(), taille));
}

bool empreintes_egales(std::string_view a, std::string_view b)
{
    return coquille::egal_temps_constant(a, b);
}

} // namespace zizuze::mon_pc
