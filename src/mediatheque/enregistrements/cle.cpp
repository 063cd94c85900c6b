#include "mediatheque/enregistrements/cle.hpp"

#include "coquille/texte.hpp"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace zizuze::mediatheque {

std::optional<CleInstallation> cle_depuis_base64(std::string_view texte)
{
    auto octets = coquille::base64_decoder(texte);
    if (!octets || octets->size() != 32)
        return std::nullopt;
    CleInstallation cle;
    std::memcpy(cle.data(), octets->data(), 32);
    std::memset(octets->data(), 0, octets->size());
    return cle;
}

std::expected<CleInstallation, std::string> cle_nouvelle()
{
    CleInstallation cle{};
    std::size_t fait = 0;
    while (fait < cle.size()) {
        const ssize_t n = getrandom(cle.data() + fait, cle.size() - fait, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(std::string(std::strerror(errno)));
        }
        fait += static_cast<std::size_t>(n);
    }
    return cle;
}

std::string cle_en_texte(const CleInstallation& cle)
{
    return coquille::base64url_sans_bourrage(cle);
}

} // namespace zizuze::mediatheque
