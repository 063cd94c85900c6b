#include "mediatheque/cle.hpp"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace zizuze::mediatheque {

std::optional<std::vector<std::uint8_t>> base64_decoder(std::string_view texte)
{
    std::vector<std::uint8_t> sortie;
    sortie.reserve(texte.size() * 3 / 4);
    std::uint32_t accu = 0;
    int bits = 0;
    for (char c : texte) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+' || c == '-')
            v = 62;
        else if (c == '/' || c == '_')
            v = 63;
        else if (c == '=')
            break;
        else
            return std::nullopt;
        accu = (accu << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            sortie.push_back(static_cast<std::uint8_t>(accu >> bits));
            accu &= (1u << bits) - 1;
        }
    }
    return sortie;
}

std::string base64url_sans_bourrage(const std::uint8_t* o, std::size_t n)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string s;
    s.reserve((n * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v = (std::uint32_t{o[i]} << 16) | (std::uint32_t{o[i + 1]} << 8) | o[i + 2];
        s += alphabet[v >> 18];
        s += alphabet[(v >> 12) & 63];
        s += alphabet[(v >> 6) & 63];
        s += alphabet[v & 63];
    }
    if (n - i == 1) {
        const std::uint32_t v = std::uint32_t{o[i]} << 16;
        s += alphabet[v >> 18];
        s += alphabet[(v >> 12) & 63];
    } else if (n - i == 2) {
        const std::uint32_t v = (std::uint32_t{o[i]} << 16) | (std::uint32_t{o[i + 1]} << 8);
        s += alphabet[v >> 18];
        s += alphabet[(v >> 12) & 63];
        s += alphabet[(v >> 6) & 63];
    }
    return s;
}

std::optional<CleInstallation> cle_depuis_base64(std::string_view texte)
{
    auto octets = base64_decoder(texte);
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

} // namespace zizuze::mediatheque
