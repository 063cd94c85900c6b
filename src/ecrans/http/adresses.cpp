#include "ecrans/http/adresses.hpp"

#include <arpa/inet.h>

#include <algorithm>

#include <fmt/core.h>

#include "plateforme/ascii.hpp"

namespace zizuze::ecrans {

// ---------------------------------------------------------------- addresses

bool adresse_privee(int famille, const std::array<std::uint8_t, 16>& o)
{
    static const std::uint8_t prefixe[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    const std::uint8_t* v4 = nullptr;
    if (famille == AF_INET)
        v4 = o.data();
    else if (famille == AF_INET6 && std::equal(prefixe, prefixe + 12, o.data()))
        v4 = o.data() + 12;
    if (!v4)
        return false;
    return v4[0] == 10 || v4[0] == 127 || (v4[0] == 169 && v4[1] == 254) || (v4[0] == 172 && v4[1] >= 16 && v4[1] <= 31) ||
           (v4[0] == 192 && v4[1] == 168);
}

bool adresse_privee(const std::string& texte)
{
    std::array<std::uint8_t, 16> o{};
    if (inet_pton(AF_INET, texte.c_str(), o.data()) == 1)
        return adresse_privee(AF_INET, o);
    if (inet_pton(AF_INET6, texte.c_str(), o.data()) == 1)
        return adresse_privee(AF_INET6, o);
    return false;
}

} // namespace zizuze::ecrans
