#include "cadre/url.hpp"

#include <algorithm>
#include <cctype>

#include "plateforme/ascii.hpp"

namespace zizuze::cadre {

namespace {

std::string minuscules(std::string_view s)
{
    std::string r(s);
    std::ranges::transform(r, r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return r;
}

std::optional<std::uint16_t> port_par_defaut(std::string_view schema)
{
    if (schema == "http" || schema == "ws")
        return 80;
    if (schema == "https" || schema == "wss")
        return 443;
    return std::nullopt;
}

} // namespace

std::optional<AdresseAnalysee> analyser_url(std::string_view texte)
{
    for (unsigned char c : texte)
        if (c <= 0x20 || c == 0x7f)
            return std::nullopt;
    auto deux_points = texte.find(':');
    if (deux_points == std::string_view::npos || deux_points == 0)
        return std::nullopt;
    std::string_view schema = texte.substr(0, deux_points);
    if (!std::isalpha(static_cast<unsigned char>(schema[0])))
        return std::nullopt;
    for (unsigned char c : schema)
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;

    AdresseAnalysee a;
    a.schema = minuscules(schema);
    std::string_view reste = texte.substr(deux_points + 1);

    if (auto diese = reste.find('#'); diese != std::string_view::npos) {
        a.fragment = std::string(reste.substr(diese + 1));
        reste = reste.substr(0, diese);
    }
    if (auto question = reste.find('?'); question != std::string_view::npos) {
        a.requete = std::string(reste.substr(question + 1));
        reste = reste.substr(0, question);
    }
    if (reste.starts_with("//")) {
        a.a_autorite = true;
        reste.remove_prefix(2);
        auto fin = reste.find('/');
        std::string_view autorite = reste.substr(0, fin);
        a.chemin = fin == std::string_view::npos ? std::string() : std::string(reste.substr(fin));
        if (auto arobase = autorite.rfind('@'); arobase != std::string_view::npos) {
            a.identifiants = true;
            autorite = autorite.substr(arobase + 1);
        }
        std::string_view hote = autorite;
        std::string_view port;
        if (autorite.starts_with('[')) {
            auto ferme = autorite.find(']');
            if (ferme == std::string_view::npos)
                return std::nullopt;
            hote = autorite.substr(0, ferme + 1);
            std::string_view apres = autorite.substr(ferme + 1);
            if (!apres.empty()) {
                if (apres[0] != ':')
                    return std::nullopt;
                port = apres.substr(1);
            }
        } else if (auto dp = autorite.rfind(':'); dp != std::string_view::npos) {
            hote = autorite.substr(0, dp);
            port = autorite.substr(dp + 1);
        }
        a.hote = minuscules(hote);
        if (!port.empty()) {
            if (port.size() > 5 || !std::ranges::all_of(port, [](unsigned char c) { return std::isdigit(c); }))
                return std::nullopt;
            unsigned long n = std::stoul(std::string(port));
            if (n > 65535)
                return std::nullopt;
            if (port_par_defaut(a.schema) != static_cast<std::uint16_t>(n))
                a.port = static_cast<std::uint16_t>(n);
        }
    } else {
        a.chemin = std::string(reste);
    }
    return a;
}

std::optional<std::string> origine_de(const AdresseAnalysee& a)
{
    if (!a.a_autorite || a.hote.empty())
        return std::nullopt;
    std::string o = a.schema + "://" + a.hote;
    if (a.port)
        o += ":" + std::to_string(*a.port);
    return o;
}

std::optional<std::string> chemin_local_choisi(const std::string& choisi)
{
    std::string chemin;
    if (choisi.starts_with('/')) {
        chemin = choisi;
    } else {
        auto a = analyser_url(choisi);
        if (!a || a->schema != "file" || !a->a_autorite || (!a->hote.empty() && a->hote != "localhost") ||
            !a->chemin.starts_with('/'))
            return std::nullopt;
        chemin = plateforme::decoder_pourcent_octets(a->chemin);
    }
    // A zero byte would cut the path short at the system call.
    if (chemin.find('\0') != std::string::npos)
        return std::nullopt;
    return chemin;
}

} // namespace zizuze::cadre
