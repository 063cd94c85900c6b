#include "musique/partage/conversion_musique.hpp"

#include <fmt/core.h>

namespace zizuze::musique::partage {

NatureReseau nature_reseau(std::optional<std::string_view> r)
{
    if (r && (*r == "ethernet" || *r == "wifi" || *r == "maison"))
        return NatureReseau::Maison;
    if (r && *r == "faible")
        return NatureReseau::Faible;
    return NatureReseau::Autre;
}

std::optional<std::uint32_t> lire_debut_ms(std::optional<std::string_view> d)
{
    if (!d || d->empty())
        return 0u;
    if (d->size() > 9)
        return std::nullopt;
    std::uint32_t v = 0;
    for (char c : *d) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (v > 86'400'000u)
        return std::nullopt;
    return v;
}

std::string nom_envoi(std::optional<std::uint32_t> debit_kbps)
{
    return debit_kbps ? fmt::format("converti-{}", *debit_kbps) : std::string("original");
}

std::expected<std::vector<std::string>, std::string>
arguments_conversion(const std::filesystem::path& piste, bool aac, std::uint32_t debit, std::uint32_t debut_ms)
{
    if (debit != 128 && debit != 256 && debit != 320)
        return std::unexpected(fmt::format("débit refusé : {}", debit));
    std::vector<std::string> a{"-nostdin", "-hide_banner", "-nostats", "-loglevel", "error",
                               "-protocol_whitelist", "file", "-format_whitelist",
                               "mp3,flac,ogg,mov,aac,wav,w64,aiff,asf"};
    if (debut_ms != 0) {
        a.push_back("-ss");
        a.push_back(fmt::format("{}.{:03}", debut_ms / 1000, debut_ms % 1000));
    }
    a.push_back("-i");
    a.push_back("file:" + piste.native()); // the path's own bytes, UTF-8 or not
    for (const char* x : {"-map", "0:a:0", "-vn", "-sn", "-dn", "-map_metadata", "-1", "-map_chapters", "-1", "-ac", "2"})
        a.emplace_back(x);
    const auto b = fmt::format("{}k", debit);
    if (aac) {
        for (const auto& x : {std::string("-c:a"), std::string("aac"), std::string("-b:a"), b, std::string("-f"),
                              std::string("adts"), std::string("pipe:1")})
            a.push_back(x);
    } else {
        for (const auto& x : {std::string("-c:a"), std::string("libopus"), std::string("-b:a"), b, std::string("-vbr"),
                              std::string("on"), std::string("-ar"), std::string("48000"), std::string("-f"),
                              std::string("ogg"), std::string("pipe:1")})
            a.push_back(x);
    }
    return a;
}
} // namespace zizuze::musique::partage
