#include "relais/trame.hpp"

#include <openssl/sha.h>

#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::relais {

std::expected<std::optional<EnteteTrame>, std::string> lire_entete_trame(std::string_view o)
{
    if (o.size() < 2)
        return std::optional<EnteteTrame>{};
    const auto b0 = static_cast<std::uint8_t>(o[0]);
    const auto b1 = static_cast<std::uint8_t>(o[1]);
    if (b0 & 0x70)
        return std::unexpected(std::string("bits réservés"));
    if (b1 & 0x80)
        return std::unexpected(std::string("trame du serveur masquée"));
    EnteteTrame e;
    e.fin = (b0 & 0x80) != 0;
    e.opcode = b0 & 0x0f;
    const auto court = b1 & 0x7f;
    if (court < 126) {
        e.taille_entete = 2;
        e.longueur = court;
    } else if (court == 126) {
        if (o.size() < 4)
            return std::optional<EnteteTrame>{};
        e.taille_entete = 4;
        e.longueur = (std::uint64_t(static_cast<std::uint8_t>(o[2])) << 8) | static_cast<std::uint8_t>(o[3]);
    } else {
        if (o.size() < 10)
            return std::optional<EnteteTrame>{};
        e.taille_entete = 10;
        for (int i = 2; i < 10; ++i)
            e.longueur = (e.longueur << 8) | static_cast<std::uint8_t>(o[static_cast<std::size_t>(i)]);
        if (e.longueur > TRAME_MAX)
            return std::unexpected(std::string("trame trop grande"));
    }
    return std::optional<EnteteTrame>{e};
}

std::string coder_trame(std::uint8_t opcode, std::string_view charge, const std::array<std::uint8_t, 4>& masque)
{
    std::string t;
    t.reserve(charge.size() + 14);
    t.push_back(static_cast<char>(0x80 | (opcode & 0x0f)));
    const auto n = charge.size();
    if (n <= 125) {
        t.push_back(static_cast<char>(0x80 | n));
    } else if (n <= 65535) {
        t.push_back(static_cast<char>(0xfe));
        t.push_back(static_cast<char>(n >> 8));
        t.push_back(static_cast<char>(n & 0xff));
    } else {
        t.push_back(static_cast<char>(0xff));
        for (int i = 7; i >= 0; --i)
            t.push_back(static_cast<char>((std::uint64_t(n) >> (8 * i)) & 0xff));
    }
    for (auto m : masque)
        t.push_back(static_cast<char>(m));
    for (std::size_t i = 0; i < n; ++i)
        t.push_back(static_cast<char>(static_cast<std::uint8_t>(charge[i]) ^ masque[i % 4]));
    return t;
}

std::string cle_accept_attendue(std::string_view cle)
{
    std::string texte(cle);
    texte += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    std::array<std::uint8_t, SHA_DIGEST_LENGTH> e{};
    SHA1(reinterpret_cast<const unsigned char*>(texte.data()), texte.size(), e.data());
    return coquille::base64_standard(e);
}

bool relais_accept_conforme(std::string_view tete, std::string_view attendu)
{
    while (!tete.empty()) {
        const auto fin = tete.find('\n');
        const auto ligne = tete.substr(0, fin);
        tete = fin == std::string_view::npos ? std::string_view() : tete.substr(fin + 1);
        const auto deux_points = ligne.find(':');
        if (deux_points == std::string_view::npos)
            continue;
        if (plateforme::egal_sans_casse_ascii(plateforme::rogner_ascii(ligne.substr(0, deux_points)),
                                              "sec-websocket-accept") &&
            plateforme::rogner_ascii(ligne.substr(deux_points + 1)) == attendu)
            return true;
    }
    return false;
}

std::uint16_t statut_poignee(std::string_view tete)
{
    const auto blanc = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    int jeton = 0;
    std::size_t i = 0;
    while (i < tete.size()) {
        while (i < tete.size() && blanc(tete[i]))
            ++i;
        const auto debut = i;
        while (i < tete.size() && !blanc(tete[i]))
            ++i;
        if (debut == i)
            break;
        if (++jeton == 2) {
            const auto mot = tete.substr(debut, i - debut);
            std::uint32_t v = 0;
            if (mot.empty() || mot.size() > 5)
                return 0;
            for (char c : mot) {
                if (c < '0' || c > '9')
                    return 0;
                v = v * 10 + std::uint32_t(c - '0');
            }
            return v > 65535 ? 0 : static_cast<std::uint16_t>(v);
        }
    }
    return 0;
}

std::pair<std::uint16_t, std::string> lire_fermeture(std::string_view charge)
{
    if (charge.size() < 2)
        return {1005, std::string()};
    const auto code = static_cast<std::uint16_t>((static_cast<std::uint8_t>(charge[0]) << 8) |
                                                 static_cast<std::uint8_t>(charge[1]));
    return {code, coquille::texte_depuis_octets(charge.substr(2))};
}

std::expected<Evenement, std::string> consommer_trame(std::string& recu, Assemblage& a)
{
    auto entete = lire_entete_trame(recu);
    if (!entete)
        return std::unexpected(entete.error());
    if (!*entete || recu.size() - (*entete)->taille_entete < (*entete)->longueur)
        return PlusDOctets{};
    const auto t = **entete;
    std::string charge = recu.substr(t.taille_entete, static_cast<std::size_t>(t.longueur));
    recu.erase(0, t.taille_entete + static_cast<std::size_t>(t.longueur));
    auto complet = [](std::uint8_t opcode, std::string octets) -> std::expected<Evenement, std::string> {
        if (opcode == TEXTE) {
            if (!coquille::utf8_valide(octets))
                return std::unexpected(std::string("texte"));
            return Texte{std::move(octets)};
        }
        return Binaire{std::move(octets)};
    };
    switch (t.opcode) {
    case SUITE:
        if (!a.opcode)
            return std::unexpected(std::string("trame inattendue"));
        if (a.octets.size() + charge.size() > TRAME_MAX) {
            a.opcode.reset();
            std::string().swap(a.octets);
            return std::unexpected(std::string("message trop grand"));
        }
        a.octets += charge;
        if (t.fin) {
            const auto op = *a.opcode;
            a.opcode.reset();
            return complet(op, std::exchange(a.octets, std::string()));
        }
        return Fragment{};
    case TEXTE:
    case BINAIRE:
        if (a.opcode)
            return std::unexpected(std::string("trame inattendue"));
        if (t.fin)
            return complet(t.opcode, std::move(charge));
        a.opcode = t.opcode;
        a.octets = std::move(charge);
        return Fragment{};
    case FERMETURE:
    case PING:
    case PONG:
        // Control frames count whatever their FIN bit and length.
        return Controle{t.opcode, std::move(charge)};
    default:
        return std::unexpected(std::string("trame inattendue"));
    }
}

} // namespace zizuze::relais
