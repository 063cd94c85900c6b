#include "archives_coeur/formats/cpio_entete.hpp"
#include "archives_coeur/base/lecteur_borne.hpp"
#include "archives_coeur/base/texte.hpp"

#include <array>
#include <cstring>

namespace zizuze::archives {
namespace {

constexpr std::uint64_t taille_nom_max = 4096;

ErreurArchive cpio_corrompue() { return Corrompue{"cpio"}; }

std::expected<std::uint64_t, ErreurArchive> lire_chiffres(std::string_view champ, unsigned base) {
    if (!utf8_valide(champ)) return std::unexpected(cpio_corrompue());
    if (!champ.empty() && champ.front() == '+') champ.remove_prefix(1);
    if (champ.empty()) return std::unexpected(cpio_corrompue());
    std::uint64_t v = 0;
    for (char c : champ) {
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else return std::unexpected(cpio_corrompue());
        if (d >= base) return std::unexpected(cpio_corrompue());
        if (v > (UINT64_MAX - d) / base) return std::unexpected(cpio_corrompue());
        v = v * base + d;
    }
    return v;
}

std::string_view texte(const std::uint8_t* p, std::size_t n) { return {reinterpret_cast<const char*>(p), n}; }

} // namespace

std::expected<std::uint64_t, ErreurArchive> lire_champ_hexa_cpio(std::string_view champ) {
    return lire_chiffres(champ, 16);
}

std::expected<std::uint64_t, ErreurArchive> lire_champ_octal_cpio(std::string_view champ) {
    auto blanc = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!champ.empty() && blanc(champ.front())) champ.remove_prefix(1);
    while (!champ.empty() && blanc(champ.back())) champ.remove_suffix(1);
    return lire_chiffres(champ, 8);
}

bool est_cpio_binaire(std::span<const std::uint8_t> t) {
    return t.size() >= 2 && ((t[0] == 0xC7 && t[1] == 0x71) || (t[0] == 0x71 && t[1] == 0xC7));
}

std::expected<std::optional<EnteteCpio>, ErreurArchive> lire_entete_cpio(Flux& source) {
    std::array<std::uint8_t, 110> t{};
    if (auto r = lire_exact(source, std::span(t).first(6)); !r) return std::unexpected(r.error());
    EnteteCpio h;
    std::uint64_t taille_nom = 0;
    std::string_view magie = texte(t.data(), 6);
    if (magie == "070701" || magie == "070702") {
        if (auto r = lire_exact(source, std::span(t).subspan(6, 104)); !r) return std::unexpected(r.error());
        auto champ = [&](std::size_t o) { return lire_champ_hexa_cpio(texte(t.data() + o, 8)); };
        auto mode = champ(14), mtime = champ(46), taille = champ(54), nom = champ(94);
        auto inode = champ(6), liens = champ(38), majeur = champ(62), mineur = champ(70);
        for (auto* c : {&mode, &mtime, &taille, &nom, &inode, &liens, &majeur, &mineur})
            if (!*c) return std::unexpected(c->error());
        h.inode = *inode;
        h.liens = static_cast<std::uint32_t>(*liens);
        h.appareil = (*majeur << 32) | *mineur;
        h.mode = static_cast<std::uint32_t>(*mode);
        h.mtime = *mtime;
        h.taille = *taille;
        taille_nom = *nom;
        h.alignement = 4;
        h.longueur_entete = 110;
    } else if (magie == "070707") {
        if (auto r = lire_exact(source, std::span(t).subspan(6, 70)); !r) return std::unexpected(r.error());
        auto mode = lire_champ_octal_cpio(texte(t.data() + 18, 6));
        auto mtime = lire_champ_octal_cpio(texte(t.data() + 48, 11));
        auto nom = lire_champ_octal_cpio(texte(t.data() + 59, 6));
        auto taille = lire_champ_octal_cpio(texte(t.data() + 65, 11));
        for (auto* c : {&mode, &mtime, &taille, &nom})
            if (!*c) return std::unexpected(c->error());
        h.mode = static_cast<std::uint32_t>(*mode);
        h.mtime = *mtime;
        h.taille = *taille;
        taille_nom = *nom;
        h.alignement = 1;
        h.longueur_entete = 76;
    } else if (est_cpio_binaire(t)) {
        // 13 16-bit words in the byte order of the magic; 32-bit values are two words, high first.
        if (auto r = lire_exact(source, std::span(t).subspan(6, 20)); !r) return std::unexpected(r.error());
        const bool petit = t[0] == 0xC7;
        auto mot = [&](std::size_t i) -> std::uint32_t {
            const std::uint8_t* p = t.data() + 2 * i;
            return petit ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]);
        };
        h.mode = mot(3);
        h.mtime = (static_cast<std::uint64_t>(mot(8)) << 16) | mot(9);
        taille_nom = mot(10);
        h.taille = (static_cast<std::uint64_t>(mot(11)) << 16) | mot(12);
        h.alignement = 2;
        h.longueur_entete = 26;
    } else {
        return std::unexpected(cpio_corrompue());
    }
    if (taille_nom == 0 || taille_nom > taille_nom_max) return std::unexpected(Corrompue{"nom cpio"});
    std::string nom(static_cast<std::size_t>(taille_nom), '\0');
    if (auto r = lire_exact(source, std::span(reinterpret_cast<std::uint8_t*>(nom.data()), nom.size())); !r)
        return std::unexpected(r.error());
    if (h.alignement > 1) {
        std::uint64_t n = h.longueur_entete + taille_nom;
        std::uint64_t aligne = (n + h.alignement - 1) / h.alignement * h.alignement;
        if (auto r = avancer(source, aligne - n); !r) return std::unexpected(erreur_archive_depuis_es(r.error()));
    }
    while (!nom.empty() && nom.back() == '\0') nom.pop_back();
    h.nom = nom_stocke(nom);
    if (h.nom == "TRAILER!!!") return std::nullopt;
    return h;
}

Resultat sauter_donnees_cpio(Flux& source, std::uint64_t taille, std::uint32_t alignement) {
    std::uint64_t n = taille;
    if (alignement >= 2) {
        std::uint64_t reste = n % alignement;
        if (reste != 0) n += alignement - reste;
    }
    if (auto r = avancer(source, n); !r) return std::unexpected(erreur_archive_depuis_es(r.error()));
    return {};
}

} // namespace zizuze::archives
