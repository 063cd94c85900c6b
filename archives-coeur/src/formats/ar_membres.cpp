#include "archives_coeur/formats/ar_membres.hpp"
#include "archives_coeur/base/lecteur_borne.hpp"
#include "archives_coeur/base/texte.hpp"

#include <array>
#include <cstring>

namespace zizuze::archives {
namespace {

constexpr std::uint64_t nom_bsd_max = 4096;
constexpr std::uint64_t table_noms_max = 16 * 1024 * 1024;

std::string_view rogner(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

std::optional<std::uint64_t> nombre(std::string_view s, unsigned base) {
    s = rogner(s);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c >= static_cast<char>('0' + base)) return std::nullopt;
        v = v * base + static_cast<unsigned>(c - '0');
        if (v > (1ULL << 56)) return std::nullopt;
    }
    return v;
}

ErreurArchive ar_corrompue() { return Corrompue{"ar"}; }

} // namespace

std::optional<std::string> nom_membre_ar(std::string_view identifiant) {
    std::string nom = nom_stocke(identifiant);
    while (!nom.empty() && nom.back() == '/') nom.pop_back();
    if (nom.empty() || nom == "/SYM64") return std::nullopt;
    if (nom.size() >= 9 && nom.starts_with("__.SYMDEF")) return std::nullopt;
    return nom;
}

std::expected<LecteurAr, ErreurArchive> LecteurAr::ouvrir(Flux& source) {
    auto fin = source.positionner(Origine::Fin, 0);
    if (!fin) return std::unexpected(erreur_archive_depuis_es(fin.error()));
    if (auto r = source.positionner(Origine::Debut, 0); !r) return std::unexpected(erreur_archive_depuis_es(r.error()));
    std::array<std::uint8_t, 8> sig{};
    if (auto r = lire_exact(source, sig); !r) return std::unexpected(r.error());
    if (std::memcmp(sig.data(), "!<arch>\n", 8) != 0) return std::unexpected(ar_corrompue());
    return LecteurAr(source, *fin);
}

std::expected<std::optional<MembreAr>, ErreurArchive> LecteurAr::suivant() {
    for (;;) {
        if (position_ >= longueur_) return std::nullopt;
        if (auto r = aller_a(*source_, position_); !r) return std::unexpected(erreur_archive_depuis_es(r.error()));
        std::array<char, 60> t{};
        auto n = source_->lire_plein(std::span(reinterpret_cast<std::uint8_t*>(t.data()), t.size()));
        if (!n) return std::unexpected(erreur_archive_depuis_es(n.error()));
        // A lone padding byte or a newline may end some archives.
        if (*n == 0 || (*n == 1 && t[0] == '\n')) return std::nullopt;
        if (*n < t.size()) return std::unexpected(Tronquee{});
        if (t[58] != '`' || t[59] != '\n') return std::unexpected(ar_corrompue());
        std::string_view v(t.data(), t.size());
        auto taille = nombre(v.substr(48, 10), 10);
        if (!taille) return std::unexpected(ar_corrompue());
        MembreAr m;
        auto mtime = nombre(v.substr(16, 12), 10);
        if (mtime) m.mtime = static_cast<std::int64_t>(*mtime);
        m.mode = static_cast<std::uint32_t>(nombre(v.substr(40, 8), 8).value_or(0));
        m.debut = position_ + 60;
        m.taille = *taille;
        if (m.taille > longueur_ || m.debut > longueur_ - m.taille) return std::unexpected(Tronquee{});
        position_ = m.debut + m.taille + (m.taille & 1);

        std::string_view champ = v.substr(0, 16);
        while (!champ.empty() && champ.back() == ' ') champ.remove_suffix(1);
        if (champ.starts_with("#1/")) {
            auto lg = nombre(champ.substr(3), 10);
            if (!lg || *lg > nom_bsd_max || *lg > m.taille) return std::unexpected(ar_corrompue());
            std::string nom(static_cast<std::size_t>(*lg), '\0');
            if (auto r = lire_exact(*source_, std::span(reinterpret_cast<std::uint8_t*>(nom.data()), nom.size())); !r)
                return std::unexpected(r.error());
            while (!nom.empty() && nom.back() == '\0') nom.pop_back();
            m.identifiant = std::move(nom);
            m.debut += *lg;
            m.taille -= *lg;
        } else if (champ == "//") {
            // GNU long-name table: kept for the references that follow, not a member.
            if (m.taille > table_noms_max) return std::unexpected(ar_corrompue());
            noms_longs_.assign(static_cast<std::size_t>(m.taille), '\0');
            if (auto r = lire_exact(*source_, std::span(reinterpret_cast<std::uint8_t*>(noms_longs_.data()), noms_longs_.size())); !r)
                return std::unexpected(r.error());
            m.identifiant = "//";
        } else if (champ.size() > 1 && champ[0] == '/' && champ[1] >= '0' && champ[1] <= '9') {
            auto decalage = nombre(champ.substr(1), 10);
            if (!decalage || *decalage >= noms_longs_.size()) return std::unexpected(ar_corrompue());
            std::string_view reste = std::string_view(noms_longs_).substr(static_cast<std::size_t>(*decalage));
            auto fin = reste.find('\n');
            m.identifiant = std::string(reste.substr(0, fin));
        } else {
            m.identifiant = std::string(champ);
        }
        if (auto r = aller_a(*source_, m.debut); !r) return std::unexpected(erreur_archive_depuis_es(r.error()));
        return m;
    }
}

} // namespace zizuze::archives
