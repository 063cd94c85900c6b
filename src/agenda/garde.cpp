#include "agenda/garde.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

#include "agenda/adresse.hpp"

namespace zizuze::agenda {

namespace {

bool ipv4_privee(std::uint32_t a) // host order
{
    auto dans = [a](std::uint32_t reseau, int bits) { return (a >> (32 - bits)) == (reseau >> (32 - bits)); };
    return dans(0x00000000, 8) || dans(0x0a000000, 8) || dans(0x64400000, 10) || dans(0x7f000000, 8) ||
           dans(0xa9fe0000, 16) || dans(0xac100000, 12) || dans(0xc0a80000, 16) || dans(0xc6120000, 15) ||
           dans(0xe0000000, 4) || dans(0xf0000000, 4);
}

std::uint32_t mot(const std::uint8_t* o)
{
    return (std::uint32_t(o[0]) << 24) | (std::uint32_t(o[1]) << 16) | (std::uint32_t(o[2]) << 8) | o[3];
}

bool ipv6_privee(const std::uint8_t* o)
{
    auto zeros = [o](int de, int a) {
        for (int i = de; i < a; ++i)
            if (o[i])
                return false;
        return true;
    };
    if (zeros(0, 10) && o[10] == 0xff && o[11] == 0xff)
        return ipv4_privee(mot(o + 12));
    if (o[0] == 0x20 && o[1] == 0x02)
        return ipv4_privee(mot(o + 2));
    if (o[0] == 0x00 && o[1] == 0x64 && o[2] == 0xff && o[3] == 0x9b && zeros(4, 12))
        return ipv4_privee(mot(o + 12));
    if (zeros(0, 10)) // ::, ::1 and every address whose first 80 bits are zero
        return true;
    if ((o[0] & 0xfe) == 0xfc || o[0] == 0xff)
        return true;
    if (o[0] == 0xfe && o[1] >= 0x80)
        return true;
    return false;
}

bool finit_par(std::string_view t, std::string_view fin)
{
    return t.size() >= fin.size() && t.substr(t.size() - fin.size()) == fin;
}

} // namespace

bool adresse_privee(const sockaddr* adresse)
{
    if (adresse->sa_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(adresse);
        return ipv4_privee(ntohl(a->sin_addr.s_addr));
    }
    if (adresse->sa_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(adresse);
        return ipv6_privee(a->sin6_addr.s6_addr);
    }
    return true;
}

std::optional<bool> ip_privee(std::string_view texte)
{
    std::string t(texte);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']')
        t = t.substr(1, t.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, t.c_str(), &v4) == 1)
        return ipv4_privee(ntohl(v4.s_addr));
    in6_addr v6{};
    if (inet_pton(AF_INET6, t.c_str(), &v6) == 1)
        return ipv6_privee(v6.s6_addr);
    // A bracketed host that is no IPv6 address (a zone index, say) is never public.
    if (texte.starts_with('['))
        return true;
    return std::nullopt;
}

bool hote_prive(std::string_view hote)
{
    if (hote.empty())
        return true;
    if (auto ip = ip_privee(hote))
        return *ip;
    std::string nom(hote);
    while (!nom.empty() && nom.back() == '.')
        nom.pop_back();
    for (auto& c : nom)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (nom == "localhost" || nom.find('.') == std::string::npos)
        return true;
    for (std::string_view fin : {".localhost", ".local", ".internal", ".lan", ".home.arpa"})
        if (finit_par(nom, fin))
            return true;
    return false;
}

bool redirection_permise(std::size_t limite, const std::vector<std::string>& visitees, const std::string& cible)
{
    if (visitees.size() >= limite)
        return false;
    auto a = analyser_adresse(cible);
    return a && a->schema == "https" && !hote_prive(a->hote);
}

std::expected<std::vector<std::string>, std::string> resoudre_public(const std::string& hote)
{
    addrinfo indices{};
    indices.ai_socktype = SOCK_STREAM;
    addrinfo* liste = nullptr;
    if (int e = getaddrinfo(hote.c_str(), "0", &indices, &liste); e != 0)
        return std::unexpected(std::string(gai_strerror(e)));
    std::vector<std::string> publiques;
    for (auto* p = liste; p; p = p->ai_next) {
        if (adresse_privee(p->ai_addr))
            continue;
        char texte[INET6_ADDRSTRLEN] = {};
        const void* brut = p->ai_family == AF_INET
                               ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr)
                               : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(p->ai_addr)->sin6_addr);
        if (inet_ntop(p->ai_family, brut, texte, sizeof texte)) {
            std::string t = p->ai_family == AF_INET6 ? "[" + std::string(texte) + "]" : std::string(texte);
            if (std::find(publiques.begin(), publiques.end(), t) == publiques.end())
                publiques.push_back(t);
        }
    }
    freeaddrinfo(liste);
    if (publiques.empty())
        return std::unexpected("adresse privée refusée");
    return publiques;
}

} // namespace zizuze::agenda
