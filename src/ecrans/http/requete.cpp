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

// Percent and plus decoding into `sortie` (its room kept); false when an escape is broken
// or the result is not UTF-8.
bool decoder_formulaire_dans(std::string_view o, std::string& sortie)
{
    sortie.clear();
    sortie.reserve(o.size());
    for (std::size_t i = 0; i < o.size(); ++i) {
        const char c = o[i];
        if (c == '%') {
            if (o.size() - i < 3)
                return false;
            const int h = plateforme::valeur_hexa(o[i + 1]), l = plateforme::valeur_hexa(o[i + 2]);
            if (h < 0 || l < 0)
                return false;
            sortie.push_back(static_cast<char>(h * 16 + l));
            i += 2;
        } else if (c == '+') {
            sortie.push_back(' ');
        } else {
            sortie.push_back(c);
        }
    }
    return utf8_valide(sortie);
}

// A part of a head already known to be UTF-8: without a percent escape it stays UTF-8
// once its plus signs are spaces, and is not checked again.
bool decoder_partie_dans(std::string_view o, std::string& sortie)
{
    if (o.find('%') != std::string_view::npos)
        return decoder_formulaire_dans(o, sortie);
    sortie.assign(o);
    std::replace(sortie.begin(), sortie.end(), '+', ' ');
    return true;
}

} // namespace

std::optional<std::string> decoder_formulaire(std::string_view o)
{
    std::string sortie;
    if (!decoder_formulaire_dans(o, sortie))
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

std::expected<void, std::uint16_t> lire_requete_dans(std::string_view tete, RequeteLue& r)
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

    r.methode.assign(methode);
    const auto q = cible.find('?');
    const auto chemin_brut = cible.substr(0, q);
    // A plus sign in a path stays a plus sign.
    bool chemin_lu;
    if (chemin_brut.find('+') == std::string_view::npos) {
        chemin_lu = decoder_partie_dans(chemin_brut, r.chemin);
    } else {
        std::string chemin_plus;
        chemin_plus.reserve(chemin_brut.size() + 8);
        for (char c : chemin_brut) {
            if (c == '+')
                chemin_plus += "%2B";
            else
                chemin_plus.push_back(c);
        }
        chemin_lu = decoder_formulaire_dans(chemin_plus, r.chemin);
    }
    if (!chemin_lu)
        return refus(400);

    // The previous request's parameters lend their nodes to this one's.
    auto anciens = std::move(r.parametres);
    r.parametres.clear();
    if (q != std::string_view::npos) {
        std::string_view requete = cible.substr(q + 1);
        while (true) {
            const auto et = requete.find('&');
            const auto morceau = requete.substr(0, et);
            if (!morceau.empty()) {
                const auto egal = morceau.find('=');
                auto noeud = anciens.empty() ? decltype(anciens)::node_type() : anciens.extract(anciens.begin());
                std::string cle, valeur;
                auto& k = noeud ? noeud.key() : cle;
                auto& v = noeud ? noeud.mapped() : valeur;
                if (!decoder_partie_dans(morceau.substr(0, egal), k) ||
                    !decoder_partie_dans(egal == std::string_view::npos ? std::string_view() : morceau.substr(egal + 1),
                                         v))
                    return refus(400);
                if (!noeud) {
                    r.parametres.insert_or_assign(std::move(cle), std::move(valeur));
                } else if (auto place = r.parametres.insert(std::move(noeud)); !place.inserted) {
                    place.position->second = std::move(place.node.mapped());
                }
            }
            if (et == std::string_view::npos)
                break;
            requete.remove_prefix(et + 1);
        }
    }

    // Header strings are written over in place: a kept-alive connection's requests look alike.
    std::size_t n = 0;
    if (r.entetes.capacity() < 12)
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
            if (n >= ENTETES_MAX)
                return refus(431);
            if (n == r.entetes.size())
                r.entetes.emplace_back();
            auto& [nom_lu, valeur_lue] = r.entetes[n++];
            nom_lu.assign(nom);
            for (char& c : nom_lu)
                c = plateforme::minuscule_ascii(c);
            valeur_lue.assign(plateforme::rogner_ascii(l.substr(deux_points + 1)));
        }
        if (fin == std::string_view::npos)
            break;
        reste.remove_prefix(fin + 2);
    }
    r.entetes.resize(n);
    return {};
}

std::expected<RequeteLue, std::uint16_t> lire_requete(std::string_view tete)
{
    RequeteLue r;
    if (auto e = lire_requete_dans(tete, r); !e)
        return std::unexpected(e.error());
    return r;
}

} // namespace zizuze::ecrans
