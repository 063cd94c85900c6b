#include "ecrans/http/requete.hpp"

#include <algorithm>
#include <cstring>

#include "plateforme/ascii.hpp"

namespace zizuze::ecrans {

bool utf8_valide(std::string_view s)
{
    std::size_t i = 0;
    const auto n = s.size();
    while (i < n) {
        // Heads are mostly ASCII: eight bytes at a time while no high bit is set.
        while (n - i >= 8) {
            std::uint64_t mot;
            std::memcpy(&mot, s.data() + i, 8);
            if (mot & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i == n)
            break;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t longueur;
        std::uint32_t point;
        if (c >= 0xC2 && c <= 0xDF) {
            longueur = 2;
            point = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            longueur = 3;
            point = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            longueur = 4;
            point = c & 0x07;
        } else {
            return false;
        }
        if (n - i < longueur)
            return false;
        for (std::size_t k = 1; k < longueur; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (d & 0x3F);
        }
        if ((longueur == 3 && point < 0x800) || (longueur == 4 && (point < 0x10000 || point > 0x10FFFF)) ||
            (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += longueur;
    }
    return true;
}

namespace {

// A part of a head already known to be UTF-8: without a percent escape it stays UTF-8
// once its plus signs are spaces, and is not checked again.
std::optional<std::string> decoder_partie(std::string_view o)
{
    if (o.find('%') != std::string_view::npos)
        return decoder_formulaire(o);
    std::string sortie(o);
    std::replace(sortie.begin(), sortie.end(), '+', ' ');
    return sortie;
}

} // namespace

std::optional<std::string> decoder_formulaire(std::string_view o)
{
    std::string sortie;
    sortie.reserve(o.size());
    for (std::size_t i = 0; i < o.size(); ++i) {
        const char c = o[i];
        if (c == '%') {
            if (o.size() - i < 3)
                return std::nullopt;
            const int h = plateforme::valeur_hexa(o[i + 1]), l = plateforme::valeur_hexa(o[i + 2]);
            if (h < 0 || l < 0)
                return std::nullopt;
            sortie.push_back(static_cast<char>(h * 16 + l));
            i += 2;
        } else if (c == '+') {
            sortie.push_back(' ');
        } else {
            sortie.push_back(c);
        }
    }
    if (!utf8_valide(sortie))
        return std::nullopt;
    return sortie;
}

std::optional<std::string_view> RequeteLue::entete(std::string_view nom) const
{
    for (const auto& [n, v] : entetes)
        if (n == nom)
            return std::string_view(v);
    return std::nullopt;
}

std::optional<std::string_view> RequeteLue::parametre(std::string_view nom) const
{
    auto it = parametres.find(std::string(nom));
    if (it == parametres.end())
        return std::nullopt;
    return std::string_view(it->second);
}

std::expected<RequeteLue, std::uint16_t> lire_requete(std::string_view tete)
{
    const auto refus = [](std::uint16_t s) { return std::unexpected(s); };
    if (!utf8_valide(tete))
        return refus(400);

    auto fin_ligne = tete.find("\r\n");
    const std::string_view ligne = tete.substr(0, fin_ligne);
    std::string_view reste = fin_ligne == std::string_view::npos ? std::string_view() : tete.substr(fin_ligne + 2);
    const bool plus_de_lignes = fin_ligne != std::string_view::npos;

    // Request line: exactly three pieces split on single spaces.
    const auto e1 = ligne.find(' ');
    if (e1 == std::string_view::npos)
        return refus(400);
    const auto e2 = ligne.find(' ', e1 + 1);
    if (e2 == std::string_view::npos || ligne.find(' ', e2 + 1) != std::string_view::npos)
        return refus(400);
    const auto methode = ligne.substr(0, e1);
    const auto cible = ligne.substr(e1 + 1, e2 - e1 - 1);
    const auto version = ligne.substr(e2 + 1);
    if (methode.empty())
        return refus(400);
    for (char c : methode)
        if (c < 'A' || c > 'Z')
            return refus(400);
    if (version.size() < 7 || !version.starts_with("HTTP/1."))
        return refus(505);
    if (cible.empty() || cible.front() != '/')
        return refus(400);

    RequeteLue r;
    r.methode = std::string(methode);
    const auto q = cible.find('?');
    const auto chemin_brut = cible.substr(0, q);
    // A plus sign in a path stays a plus sign.
    std::optional<std::string> chemin;
    if (chemin_brut.find('+') == std::string_view::npos) {
        chemin = decoder_partie(chemin_brut);
    } else {
        std::string chemin_plus;
        chemin_plus.reserve(chemin_brut.size() + 8);
        for (char c : chemin_brut) {
            if (c == '+')
                chemin_plus += "%2B";
            else
                chemin_plus.push_back(c);
        }
        chemin = decoder_formulaire(chemin_plus);
    }
    if (!chemin)
        return refus(400);
    r.chemin = std::move(*chemin);

    if (q != std::string_view::npos) {
        std::string_view requete = cible.substr(q + 1);
        while (true) {
            const auto et = requete.find('&');
            const auto morceau = requete.substr(0, et);
            if (!morceau.empty()) {
                const auto egal = morceau.find('=');
                auto cle = decoder_partie(morceau.substr(0, egal));
                auto valeur = decoder_partie(egal == std::string_view::npos ? std::string_view()
                                                                             : morceau.substr(egal + 1));
                if (!cle || !valeur)
                    return refus(400);
                r.parametres.insert_or_assign(std::move(*cle), std::move(*valeur));
            }
            if (et == std::string_view::npos)
                break;
            requete.remove_prefix(et + 1);
        }
    }

    r.entetes.reserve(12);
    while (plus_de_lignes) {
        const auto fin = reste.find("\r\n");
        const auto l = reste.substr(0, fin);
        if (!l.empty()) {
            const auto deux_points = l.find(':');
            if (deux_points == std::string_view::npos || deux_points == 0)
                return refus(400);
            const auto nom = l.substr(0, deux_points);
            for (char c : nom) {
                const auto u = static_cast<unsigned char>(c);
                if (u <= 0x20 || u == 0x7F)
                    return refus(400);
            }
            if (r.entetes.size() >= ENTETES_MAX)
                return refus(431);
            r.entetes.emplace_back(plateforme::minuscules_ascii(nom), std::string(plateforme::rogner_ascii(l.substr(deux_points + 1))));
        }
        if (fin == std::string_view::npos)
            break;
        reste.remove_prefix(fin + 2);
    }
    return r;
}

} // namespace zizuze::ecrans
