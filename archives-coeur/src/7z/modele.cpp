#include "archives_coeur/7z/modele.hpp"
#include "archives_coeur/base/texte.hpp"

#include <fmt/format.h>

namespace zizuze::archives::sz {
namespace {

struct ChargeSz final : ChargeEs {
    explicit ChargeSz(ErreurSz e) : erreur(std::move(e)) {}
    ErreurSz erreur;
    std::string texte() const override { return erreur.texte(); }
};

} // namespace

ErreurEs vers_es(ErreurSz e) {
    if (e.genre == ErreurSz::Genre::Es) return e.es;
    ErreurEs s;
    s.genre = GenreEs::Autre;
    s.message = e.texte();
    s.charge = std::make_shared<ChargeSz>(std::move(e));
    return s;
}

ErreurEs lzma_invalide() { return vers_es(ErreurSz::autre("données lzma invalides")); }
ErreurEs lzma_incomplet() { return vers_es(ErreurSz::autre("données compressées incomplètes (eof)")); }

ErreurSz ErreurSz::depuis_es(ErreurEs e) {
    if (auto* c = dynamic_cast<const ChargeSz*>(e.charge.get())) return c->erreur;
    return ErreurSz{Genre::Es, {}, std::move(e)};
}

std::string ErreurSz::texte() const {
    switch (genre) {
    case Genre::Signature: return "signature 7z absente";
    case Genre::Somme: return message.empty() ? "somme de contrôle" : fmt::format("somme de contrôle ({})", message);
    case Genre::Es: return es.texte();
    case Genre::Methode: return message;
    case Genre::Memoire: return message.empty() ? "mémoire" : fmt::format("mémoire ({})", message);
    case Genre::MotDePasseRequis: return "mot de passe requis";
    case Genre::MotDePasseDouteux: return "mot de passe faux ?";
    case Genre::Autre: break;
    }
    return message;
}

std::string utf16le_vers_utf8(std::span<const std::uint8_t> o) {
    std::string s;
    s.reserve(o.size() / 2);
    for (std::size_t i = 0; i + 1 < o.size(); i += 2) {
        char32_t c = o[i] | (char32_t(o[i + 1]) << 8);
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 < o.size()) {
                char32_t d = o[i + 2] | (char32_t(o[i + 3]) << 8);
                if (d >= 0xDC00 && d <= 0xDFFF) {
                    ajouter_utf8(s, 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
                    i += 2;
                    continue;
                }
            }
            c = 0xFFFD;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        ajouter_utf8(s, c);
    }
    return s;
}

std::vector<std::uint8_t> nom_vers_utf16le(std::string_view nom) {
    std::string t;
    t.reserve(nom.size());
    for (std::size_t i = 0; i < nom.size();) {
        if (std::size_t n = sequence_utf8(nom, i)) {
            t.append(nom.substr(i, n));
            i += n;
        } else {
            ajouter_utf8(t, 0xEF00 + static_cast<unsigned char>(nom[i++]));
        }
    }
    return utf8_vers_utf16le(t);
}

std::string nom_de_utf16le(std::span<const std::uint8_t> octets) {
    const std::string t = utf16le_vers_utf8(octets);
    std::string nom;
    nom.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        // U+EF80..U+EFFF: EE BE 80 .. EE BF BF.
        const auto u = [&](std::size_t k) { return static_cast<unsigned char>(t[k]); };
        if (u(i) == 0xEE && i + 2 < t.size() && (u(i + 1) == 0xBE || u(i + 1) == 0xBF) && (u(i + 2) & 0xC0) == 0x80) {
            nom.push_back(static_cast<char>(0x80 | ((u(i + 1) & 1) << 6) | (u(i + 2) & 0x3F)));
            i += 2;
        } else {
            nom.push_back(t[i]);
        }
    }
    return nom;
}

std::vector<std::uint8_t> utf8_vers_utf16le(std::string_view t) {
    std::vector<std::uint8_t> o;
    auto unite = [&](char16_t u) {
        o.push_back(static_cast<std::uint8_t>(u));
        o.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    for (std::size_t i = 0; i < t.size();) {
        auto b = static_cast<unsigned char>(t[i]);
        char32_t c = 0xFFFD;
        std::size_t n = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            n = 2;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            n = 3;
            c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            n = 4;
            c = b & 0x07;
        } else {
            n = 0;
        }
        if (n == 0 || i + n > t.size()) {
            c = 0xFFFD;
            n = 1;
        } else {
            for (std::size_t k = 1; k < n; ++k) {
                auto s = static_cast<unsigned char>(t[i + k]);
                if ((s & 0xC0) != 0x80) {
                    c = 0xFFFD;
                    n = k;
                    break;
                }
                c = (c << 6) | (s & 0x3F);
            }
        }
        i += n;
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            unite(static_cast<char16_t>(0xD800 + (c >> 10)));
            unite(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            unite(c > 0x10FFFF ? u'\uFFFD' : static_cast<char16_t>(c));
        }
    }
    return o;
}

std::string nom_methode(const std::vector<std::uint8_t>& id) {
    std::string s = "méthode 7z ";
    for (auto b : id) s += fmt::format("{:02X}", b);
    return s;
}

} // namespace zizuze::archives::sz
