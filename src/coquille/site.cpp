#include "coquille/site.hpp"

#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"

#include <arpa/inet.h>
#include <unicode/uidna.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#ifndef ZIZUZE_ORIGINE_SITE
#error "ZIZUZE_ORIGINE_SITE must be given by the build"
#endif

namespace zizuze::coquille {

namespace {

// One number of an IPv4 address as the URL Standard reads it (hex 0x, octal 0, decimal).
std::optional<std::uint64_t> nombre_ipv4(std::string_view t)
{
    if (t.empty())
        return std::nullopt;
    int base = 10;
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    } else if (t.size() >= 2 && t[0] == '0') {
        base = 8;
        t.remove_prefix(1);
    }
    std::uint64_t v = 0;
    for (char c : t) {
        int d = plateforme::valeur_hexa(c);
        if (d < 0 || d >= base)
            return std::nullopt;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (v > 0xFFFFFFFFull)
            v = 0x100000000ull; // beyond any valid value; keeps the number bounded
    }
    return v;
}

std::vector<std::string_view> separer(std::string_view s, char sep)
{
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (true) {
        std::size_t j = s.find(sep, i);
        parts.push_back(s.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
        if (j == std::string_view::npos)
            return parts;
        i = j + 1;
    }
}

bool finit_par_un_nombre(std::string_view hote)
{
    auto parts = separer(hote, '.');
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    std::string_view d = parts.back();
    if (!d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos)
        return true;
    if (d.size() >= 2 && d[0] == '0' && (d[1] == 'x' || d[1] == 'X')) {
        for (char c : d.substr(2))
            if (plateforme::valeur_hexa(c) < 0)
                return false;
        return true;
    }
    return false;
}

std::optional<std::string> ipv4(std::string_view hote)
{
    auto parts = separer(hote, '.');
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> n;
    for (auto p : parts) {
        auto v = nombre_ipv4(p);
        if (!v)
            return std::nullopt;
        n.push_back(*v);
    }
    for (std::size_t i = 0; i + 1 < n.size(); ++i)
        if (n[i] > 255)
            return std::nullopt;
    std::uint64_t limite = 1ull << (8 * (5 - n.size()));
    if (n.back() >= limite)
        return std::nullopt;
    std::uint64_t adresse = n.back();
    for (std::size_t i = 0; i + 1 < n.size(); ++i)
        adresse += n[i] << (8 * (3 - i));
    return std::to_string((adresse >> 24) & 255) + "." + std::to_string((adresse >> 16) & 255) + "." +
           std::to_string((adresse >> 8) & 255) + "." + std::to_string(adresse & 255);
}

// "[...]" with the longest run of zero pieces written "::", as the URL Standard does.
std::optional<std::string> ipv6(std::string_view dedans)
{
    std::array<unsigned char, 16> octets{};
    if (inet_pton(AF_INET6, std::string(dedans).c_str(), octets.data()) != 1)
        return std::nullopt;
    std::array<unsigned, 8> m{};
    for (int i = 0; i < 8; ++i)
        m[i] = (octets[2 * i] << 8) | octets[2 * i + 1];
    int debut = -1, longueur = 0;
    for (int i = 0; i < 8;) {
        if (m[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && m[j] == 0)
            ++j;
        if (j - i > longueur && j - i > 1) {
            debut = i;
            longueur = j - i;
        }
        i = j;
    }
    static constexpr char chiffres[] = "0123456789abcdef";
    std::string r = "[";
    for (int i = 0; i < 8; ++i) {
        if (i == debut) {
            r += (i == 0) ? "::" : ":";
            i += longueur - 1;
            continue;
        }
        std::string piece;
        unsigned v = m[i];
        do {
            piece.insert(piece.begin(), chiffres[v & 15]);
            v >>= 4;
        } while (v);
        r += piece;
        if (i < 7)
            r += ":";
    }
    return r + "]";
}

// Domain to ASCII (UTS 46, non-transitional), then the forbidden code points.
std::optional<std::string> domaine(std::string_view brut)
{
    std::string texte = texte_depuis_octets(plateforme::decoder_pourcent_octets(brut));
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(
        uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &err),
        &uidna_close);
    if (U_FAILURE(err))
        return std::nullopt;
    std::string ascii(texte.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t n = uidna_nameToASCII_UTF8(idna.get(), texte.data(), static_cast<int32_t>(texte.size()), ascii.data(),
                                       static_cast<int32_t>(ascii.size()), &info, &err);
    if (U_FAILURE(err))
        return std::nullopt;
    ascii.resize(static_cast<std::size_t>(n));
    // Hyphen placement and DNS lengths are not checked by browsers.
    const uint32_t toleres = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
                             UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                             UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
    if ((info.errors & ~toleres) != 0 || ascii.empty())
        return std::nullopt;
    for (unsigned char c : ascii)
        if (c <= 0x20 || c == 0x7F || std::string_view("#/:<>?@[\\]^|%").find(static_cast<char>(c)) != std::string_view::npos)
            return std::nullopt;
    if (finit_par_un_nombre(ascii))
        return ipv4(ascii);
    return ascii;
}

struct Origine {
    std::string schema, hote;
    std::optional<std::uint16_t> port;
};

std::optional<std::uint16_t> port_par_defaut(std::string_view schema)
{
    if (schema == "http" || schema == "ws") return 80;
    if (schema == "https" || schema == "wss") return 443;
    if (schema == "ftp") return 21;
    return std::nullopt;
}

// Parses the authority of a special URL ("http", "https", "ws", "wss", "ftp").
std::optional<Origine> origine_speciale(const std::string& schema, std::string_view reste)
{
    while (!reste.empty() && (reste.front() == '/' || reste.front() == '\\'))
        reste.remove_prefix(1);
    std::string_view autorite = reste.substr(0, reste.find_first_of("/\\?#"));
    if (std::size_t arobase = autorite.rfind('@'); arobase != std::string_view::npos)
        autorite.remove_prefix(arobase + 1);
    std::string_view hote, port;
    if (!autorite.empty() && autorite.front() == '[') {
        std::size_t fin = autorite.find(']');
        if (fin == std::string_view::npos)
            return std::nullopt;
        hote = autorite.substr(0, fin + 1);
        std::string_view apres = autorite.substr(fin + 1);
        if (!apres.empty()) {
            if (apres.front() != ':')
                return std::nullopt;
            port = apres.substr(1);
        }
    } else {
        std::size_t deux_points = autorite.find(':');
        hote = autorite.substr(0, deux_points);
        if (deux_points != std::string_view::npos)
            port = autorite.substr(deux_points + 1);
    }
    if (hote.empty())
        return std::nullopt;
    Origine o{schema, {}, std::nullopt};
    if (hote.front() == '[') {
        auto h = ipv6(hote.substr(1, hote.size() - 2));
        if (!h)
            return std::nullopt;
        o.hote = *h;
    } else {
        auto h = domaine(hote);
        if (!h)
            return std::nullopt;
        o.hote = *h;
    }
    if (!port.empty()) {
        std::uint32_t v = 0;
        for (char c : port) {
            if (c < '0' || c > '9')
                return std::nullopt;
            v = v * 10 + static_cast<unsigned>(c - '0');
            if (v > 65535)
                return std::nullopt;
        }
        if (v != port_par_defaut(schema))
            o.port = static_cast<std::uint16_t>(v);
    }
    return o;
}

std::string serialiser(const Origine& o)
{
    // Appended piece by piece: g++ 12 warns wrongly (-Wrestrict) on a chain of "+" here.
    std::string r;
    r.reserve(o.schema.size() + o.hote.size() + 9);
    r.append(o.schema).append("://").append(o.hote);
    if (o.port)
        r.append(":").append(std::to_string(*o.port));
    return r;
}

// The origin, "null" when opaque, none when the address does not parse.
std::optional<std::string> analyser(std::string_view adresse)
{
    // Leading and trailing C0 controls and spaces go, tabs and line breaks anywhere.
    std::string_view rogne = adresse;
    while (!rogne.empty() && static_cast<unsigned char>(rogne.front()) <= 0x20)
        rogne.remove_prefix(1);
    while (!rogne.empty() && static_cast<unsigned char>(rogne.back()) <= 0x20)
        rogne.remove_suffix(1);
    std::string s;
    for (char c : rogne)
        if (c != '\t' && c != '\n' && c != '\r')
            s.push_back(c);
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (s.empty() || !alpha(s[0]))
        return std::nullopt;
    std::size_t i = 1;
    while (i < s.size() && (alpha(s[i]) || (s[i] >= '0' && s[i] <= '9') || s[i] == '+' || s[i] == '-' || s[i] == '.'))
        ++i;
    if (i >= s.size() || s[i] != ':')
        return std::nullopt;
    std::string schema = plateforme::minuscules_ascii(std::string_view(s).substr(0, i));
    std::string_view reste = std::string_view(s).substr(i + 1);
    if (schema == "blob") {
        // A blob address has the origin of the http(s) address inside it.
        auto interieur = analyser(reste);
        if (interieur && (interieur->rfind("http://", 0) == 0 || interieur->rfind("https://", 0) == 0))
            return interieur;
        return "null";
    }
    if (schema == "file" || !port_par_defaut(schema))
        return "null";
    auto o = origine_speciale(schema, reste);
    if (!o)
        return std::nullopt;
    return serialiser(*o);
}

} // namespace

std::string origine_de(std::string_view adresse)
{
    return analyser(adresse).value_or(std::string(adresse));
}

std::string_view url_du_site_integree() { return ZIZUZE_ORIGINE_SITE; }

std::string url_du_site()
{
    const char* v = std::getenv("BRENZA_URL");
    if (v && utf8_valide(v))
        return v;
    return std::string(url_du_site_integree());
}

std::string origine_du_site() { return origine_de(url_du_site()); }

} // namespace zizuze::coquille
