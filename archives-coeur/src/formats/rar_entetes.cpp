#include "archives_coeur/formats/rar_entetes.hpp"
#include "archives_coeur/base/lecteur_borne.hpp"
#include "archives_coeur/base/texte.hpp"
#include "archives_coeur/base/volumes.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <fmt/format.h>

namespace zizuze::archives {
namespace {

constexpr std::size_t fichiers_max = 1000001;
constexpr std::uint64_t entete5_max = 2 * 1024 * 1024;

ErreurArchive abimee() { return Corrompue{"archive RAR abîmée"}; }

std::uint32_t crc32_de(std::span<const std::uint8_t> o) {
    return static_cast<std::uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), o.data(), static_cast<uInt>(o.size())));
}

// Little-endian fields and RAR 5 variable-length integers over one header's bytes.
class Curseur {
public:
    explicit Curseur(std::span<const std::uint8_t> o) : o_(o) {}
    bool reste(std::size_t n) const { return o_.size() - p_ >= n; }
    std::size_t position() const { return p_; }
    // n is at most 8: a wider field is skipped with octets().
    std::optional<std::uint64_t> le(std::size_t n) {
        if (n > 8 || !reste(n)) return std::nullopt;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(o_[p_ + i]) << (8 * i);
        p_ += n;
        return v;
    }
    std::optional<std::uint64_t> vint() {
        std::uint64_t v = 0;
        for (int i = 0; i < 10; ++i) {
            if (!reste(1)) return std::nullopt;
            std::uint8_t b = o_[p_++];
            v |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) return v;
        }
        return std::nullopt;
    }
    std::optional<std::span<const std::uint8_t>> octets(std::uint64_t n) {
        if (n > o_.size() - p_) return std::nullopt;
        auto s = o_.subspan(p_, static_cast<std::size_t>(n));
        p_ += static_cast<std::size_t>(n);
        return s;
    }

private:
    std::span<const std::uint8_t> o_;
    std::size_t p_ = 0;
};

// A RAR 4 name with the Unicode flag: the plain name, a zero, then the Unicode name encoded
// against it (a high byte, then two-bit opcodes).
std::string nom_unicode_rar4(std::span<const std::uint8_t> brut) {
    auto zero = std::find(brut.begin(), brut.end(), std::uint8_t{0});
    std::span<const std::uint8_t> simple(brut.begin(), zero);
    if (zero == brut.end()) return nom_stocke(simple);
    std::span<const std::uint8_t> code(zero + 1, brut.end());
    std::vector<std::uint32_t> sortie;
    const std::size_t max = 2048;
    if (!code.empty()) {
        std::size_t p = 0;
        const std::uint32_t haut = code[p++];
        unsigned drapeaux = 0, bits = 0;
        while (p < code.size() && sortie.size() < max) {
            if (bits == 0) {
                drapeaux = code[p++];
                bits = 8;
            }
            switch (drapeaux >> 6) {
            case 0:
                if (p >= code.size()) goto fin;
                sortie.push_back(code[p++]);
                break;
            case 1:
                if (p >= code.size()) goto fin;
                sortie.push_back(code[p++] | (haut << 8));
                break;
            case 2:
                if (p + 1 >= code.size()) goto fin;
                sortie.push_back(code[p] | (static_cast<std::uint32_t>(code[p + 1]) << 8));
                p += 2;
                break;
            default: {
                if (p >= code.size()) goto fin;
                unsigned longueur = code[p++];
                if (longueur & 0x80) {
                    if (p >= code.size()) goto fin;
                    unsigned correction = code[p++];
                    for (longueur = (longueur & 0x7F) + 2; longueur > 0 && sortie.size() < max; --longueur) {
                        std::size_t i = sortie.size();
                        std::uint32_t c = i < simple.size() ? simple[i] : 0;
                        sortie.push_back(((c + correction) & 0xFF) | (haut << 8));
                    }
                } else {
                    for (longueur += 2; longueur > 0 && sortie.size() < max; --longueur) {
                        std::size_t i = sortie.size();
                        sortie.push_back(i < simple.size() ? simple[i] : 0);
                    }
                }
            }
            }
            drapeaux = (drapeaux << 2) & 0xFF;
            bits -= 2;
        }
    }
fin:
    std::string s;
    for (std::size_t i = 0; i < sortie.size(); ++i) {
        std::uint32_t c = sortie[i];
        if (c == 0) break;
        // UTF-16 surrogate pairs.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < sortie.size() && sortie[i + 1] >= 0xDC00 && sortie[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (sortie[i + 1] - 0xDC00);
            ++i;
        }
        ajouter_utf8(s, c);
    }
    return s;
}

std::optional<std::int64_t> date_dos_rar(std::uint32_t t) {
    if (t == 0) return std::nullopt;
    return date_en_secondes(1980 + (t >> 25), static_cast<int>((t >> 21) & 0x0F), static_cast<int>((t >> 16) & 0x1F),
                            static_cast<int>((t >> 11) & 0x1F), static_cast<int>((t >> 5) & 0x3F),
                            static_cast<int>(2 * (t & 0x1F)));
}

std::int64_t depuis_filetime(std::uint64_t ft) {
    return static_cast<std::int64_t>(ft / 10000000ULL) - 11644473600LL;
}

std::expected<VolumeRar, ErreurArchive> scanner_rar4(Flux& f, std::uint64_t longueur) {
    VolumeRar v;
    v.version = 4;
    std::uint64_t pos = 7;
    bool premier_fichier = true;
    for (;;) {
        if (pos >= longueur) return v;  // no end header: an archive of old tools
        if (auto r = aller_a(f, pos); !r) return std::unexpected(erreur_archive_depuis_es(r.error()));
        std::array<std::uint8_t, 7> base{};
        if (longueur - pos < 7) return std::unexpected(Tronquee{});
        if (auto r = lire_exact(f, base); !r) return std::unexpected(r.error());
        const std::uint16_t crc = static_cast<std::uint16_t>(base[0] | (base[1] << 8));
        const std::uint8_t type = base[2];
        const std::uint16_t drapeaux = static_cast<std::uint16_t>(base[3] | (base[4] << 8));
        const std::uint16_t taille = static_cast<std::uint16_t>(base[5] | (base[6] << 8));
        if (taille < 7) return std::unexpected(abimee());
        if (taille > longueur - pos) return std::unexpected(Tronquee{});
        std::vector<std::uint8_t> entete(taille);
        std::copy(base.begin(), base.end(), entete.begin());
        if (auto r = lire_exact(f, std::span(entete).subspan(7)); !r) return std::unexpected(r.error());
        Curseur c(std::span<const std::uint8_t>(entete).subspan(7));
        std::uint64_t donnees = 0;
        const bool a_donnees = (drapeaux & 0x8000) || type == 0x74 || type == 0x7A;
        if (a_donnees) {
            auto d = c.le(4);
            if (!d) return std::unexpected(abimee());
            donnees = *d;
        }
        // The main header's CRC covers its fixed part only in some writers: accept both.
        const std::uint16_t calcule = static_cast<std::uint16_t>(crc32_de(std::span(entete).subspan(2)) & 0xFFFF);
        const bool crc_principal = type == 0x73 && taille >= 13 &&
                                   static_cast<std::uint16_t>(crc32_de(std::span(entete).subspan(2, 11)) & 0xFFFF) == crc;
        if (calcule != crc && !crc_principal) return std::unexpected(abimee());

        switch (type) {
        case 0x73:  // main header
            v.volume = drapeaux & 0x0001;
            v.solide = drapeaux & 0x0008;
            v.nouvelle_numerotation = drapeaux & 0x0010;
            v.recuperation = v.recuperation || (drapeaux & 0x0040);
            v.noms_chiffres = drapeaux & 0x0080;
            if (v.nouvelle_numerotation) v.premier = drapeaux & 0x0100;
            if (v.noms_chiffres) return v;
            break;
        case 0x74: {  // file header
            auto unp = c.le(4), hote = c.le(1), crc_f = c.le(4), temps = c.le(4), ver = c.le(1), meth = c.le(1),
                 lg_nom = c.le(2), attr = c.le(4);
            (void)ver, (void)meth;
            if (!unp || !hote || !temps || !lg_nom || !attr) return std::unexpected(abimee());
            std::uint64_t haut_pack = 0, haut_unp = 0;
            if (drapeaux & 0x0100) {
                auto hp = c.le(4), hu = c.le(4);
                if (!hp || !hu) return std::unexpected(abimee());
                haut_pack = *hp;
                haut_unp = *hu;
            }
            auto nom = c.octets(*lg_nom);
            if (!nom) return std::unexpected(abimee());
            FichierRar fr;
            fr.nom = (drapeaux & 0x0200) ? nom_unicode_rar4(*nom) : nom_stocke(*nom);
            fr.taille = *unp | (haut_unp << 32);
            fr.taille_compressee = donnees | (haut_pack << 32);
            fr.date = date_dos_rar(static_cast<std::uint32_t>(*temps));
            fr.suite_avant = drapeaux & 0x0001;
            fr.suite_apres = drapeaux & 0x0002;
            fr.chiffre = drapeaux & 0x0004;
            fr.dossier = (drapeaux & 0x00E0) == 0x00E0;
            fr.lien = *hote == 3 && (*attr & 0xF000) == 0xA000;
            if (!fr.suite_apres) fr.crc = static_cast<std::uint32_t>(*crc_f);
            if (premier_fichier && fr.suite_avant) v.premier = false;
            premier_fichier = false;
            if (v.fichiers.size() < fichiers_max) v.fichiers.push_back(std::move(fr));
            break;
        }
        case 0x7A: {  // service header: a recovery record is named "RR"
            // Unpacked size, host, CRC, time, version and method: skipped, not read as one number.
            auto reste = c.octets(4 + 1 + 4 + 4 + 1 + 1);
            auto lg_nom = c.le(2);
            if (reste && lg_nom && c.le(4)) {
                if (drapeaux & 0x0100) (void)c.le(8);
                auto nom = c.octets(*lg_nom);
                if (nom && nom->size() == 2 && (*nom)[0] == 'R' && (*nom)[1] == 'R') v.recuperation = true;
            }
            break;
        }
        case 0x78: v.recuperation = true; break;  // old recovery record
        case 0x7B: {                              // end of archive
            v.suivant = drapeaux & 0x0001;
            return v;
        }
        default: break;
        }
        pos += taille + donnees;
    }
}

std::expected<VolumeRar, ErreurArchive> scanner_rar5(Flux& f, std::uint64_t longueur) {
    VolumeRar v;
    v.version = 5;
    v.nouvelle_numerotation = true;
    std::uint64_t pos = 8;
    bool premier_fichier = true;
    for (;;) {
        if (pos >= longueur) return v;
        if (auto r = aller_a(f, pos); !r) return std::unexpected(erreur_archive_depuis_es(r.error()));
        // CRC32 (4), then the header size as a vint of at most 3 bytes (2 MiB).
        std::array<std::uint8_t, 7> tete{};
        const std::size_t dispo = static_cast<std::size_t>(std::min<std::uint64_t>(7, longueur - pos));
        if (dispo < 5) return std::unexpected(Tronquee{});
        if (auto r = lire_exact(f, std::span(tete).first(dispo)); !r) return std::unexpected(r.error());
        Curseur ct(std::span<const std::uint8_t>(tete).subspan(4, dispo - 4));
        auto taille = ct.vint();
        if (!taille || *taille == 0 || *taille > entete5_max) return std::unexpected(abimee());
        const std::size_t lg_taille = ct.position();
        const std::uint64_t total = 4 + lg_taille + *taille;
        if (total > longueur - pos) return std::unexpected(Tronquee{});
        std::vector<std::uint8_t> entete(static_cast<std::size_t>(total));
        const std::size_t deja = std::min<std::size_t>(dispo, entete.size());
        std::copy(tete.begin(), tete.begin() + static_cast<std::ptrdiff_t>(deja), entete.begin());
        if (auto r = lire_exact(f, std::span(entete).subspan(deja)); !r) return std::unexpected(r.error());
        const std::uint32_t crc = static_cast<std::uint32_t>(Curseur(entete).le(4).value_or(0));
        if (crc32_de(std::span(entete).subspan(4)) != crc) return std::unexpected(abimee());
        Curseur c(std::span<const std::uint8_t>(entete).subspan(4 + lg_taille));
        auto type = c.vint(), drapeaux = c.vint();
        if (!type || !drapeaux) return std::unexpected(abimee());
        std::uint64_t extra = 0, donnees = 0;
        if (*drapeaux & 0x0001) {
            auto e = c.vint();
            if (!e) return std::unexpected(abimee());
            extra = *e;
        }
        if (*drapeaux & 0x0002) {
            auto d = c.vint();
            if (!d) return std::unexpected(abimee());
            donnees = *d;
        }
        const std::size_t fin_entete = entete.size() - 4 - lg_taille;
        if (extra > fin_entete) return std::unexpected(abimee());
        // The extra area is the header's last `extra` bytes.
        auto zone_extra = std::span<const std::uint8_t>(entete).subspan(entete.size() - static_cast<std::size_t>(extra));

        switch (*type) {
        case 1: {  // main archive header
            auto af = c.vint();
            if (!af) return std::unexpected(abimee());
            v.volume = *af & 0x0001;
            v.solide = *af & 0x0004;
            v.recuperation = *af & 0x0008;
            if (*af & 0x0002) {
                auto numero = c.vint();
                v.premier = !numero || *numero == 0;
            }
            break;
        }
        case 4:  // archive encryption header: every later header is encrypted
            v.noms_chiffres = true;
            return v;
        case 2: {  // file header
            auto ff = c.vint(), unp = c.vint(), attr = c.vint();
            if (!ff || !unp || !attr) return std::unexpected(abimee());
            std::optional<std::uint64_t> mtime, crc_f;
            if (*ff & 0x0002) mtime = c.le(4);
            if (*ff & 0x0004) crc_f = c.le(4);
            auto comp = c.vint(), hote = c.vint(), lg_nom = c.vint();
            if (!comp || !hote || !lg_nom) return std::unexpected(abimee());
            auto nom = c.octets(*lg_nom);
            if (!nom) return std::unexpected(abimee());
            FichierRar fr;
            fr.nom = nom_stocke(*nom);
            fr.taille = (*ff & 0x0008) ? 0 : *unp;
            fr.taille_compressee = donnees;
            fr.dossier = *ff & 0x0001;
            fr.suite_avant = *drapeaux & 0x0008;
            fr.suite_apres = *drapeaux & 0x0010;
            if (crc_f && !fr.suite_apres) fr.crc = static_cast<std::uint32_t>(*crc_f);
            if (mtime) fr.date = static_cast<std::int64_t>(*mtime);
            if (*hote == 1 && (*attr & 0xF000) == 0xA000) fr.lien = true;
            Curseur x(zone_extra);
            while (x.reste(1)) {
                auto lg = x.vint();
                if (!lg || *lg == 0) break;
                auto enr = x.octets(*lg);
                if (!enr) break;
                Curseur r(*enr);
                auto t = r.vint();
                if (!t) break;
                if (*t == 0x01) {
                    fr.chiffre = true;
                } else if (*t == 0x03) {
                    auto tf = r.vint();
                    if (tf && (*tf & 0x0002)) {
                        if (*tf & 0x0001) {
                            if (auto m = r.le(4)) fr.date = static_cast<std::int64_t>(*m);
                        } else if (auto m = r.le(8)) {
                            fr.date = depuis_filetime(*m);
                        }
                    }
                } else if (*t == 0x04) {
                    // An older version of a file kept beside it: named "name;N" as RAR's own
                    // tools show it, so that the versions do not collide.
                    auto vf = r.vint(), numero = r.vint();
                    if (vf && numero) fr.nom += ";" + std::to_string(*numero);
                } else if (*t == 0x05) {
                    fr.lien = true;
                }
            }
            if (premier_fichier && fr.suite_avant) v.premier = false;
            premier_fichier = false;
            if (v.fichiers.size() < fichiers_max) v.fichiers.push_back(std::move(fr));
            break;
        }
        case 5: {  // end of archive
            auto ef = c.vint();
            v.suivant = ef && (*ef & 0x0001);
            return v;
        }
        default: break;
        }
        if (donnees > longueur) return std::unexpected(Tronquee{});
        pos += total + donnees;
    }
}

bool chiffres(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::expected<VolumeRar, ErreurArchive> scanner_volume_rar(Flux& f) {
    auto fin = f.positionner(Origine::Fin, 0);
    if (!fin) return std::unexpected(erreur_archive_depuis_es(fin.error()));
    if (auto r = f.positionner(Origine::Debut, 0); !r) return std::unexpected(erreur_archive_depuis_es(r.error()));
    std::array<std::uint8_t, 8> sig{};
    auto n = f.lire_plein(sig);
    if (!n) return std::unexpected(erreur_archive_depuis_es(n.error()));
    static constexpr std::uint8_t rar4[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    static constexpr std::uint8_t rar5[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
    if (*n >= 8 && std::memcmp(sig.data(), rar5, 8) == 0) return scanner_rar5(f, *fin);
    if (*n >= 7 && std::memcmp(sig.data(), rar4, 7) == 0) return scanner_rar4(f, *fin);
    if (*n < 7 && std::memcmp(sig.data(), rar4, *n) == 0) return std::unexpected(Tronquee{});
    return std::unexpected(FormatInconnu{});
}

std::expected<VolumeRar, ErreurArchive> scanner_volume_rar(const std::filesystem::path& chemin) {
    auto f = ouvrir_volumes({chemin});
    if (!f) return std::unexpected(f.error());
    return scanner_volume_rar(**f);
}

std::optional<std::string> nom_volume_rar_suivant(const std::string& nom, bool nouvelle_numerotation) {
    std::string bas = minuscules_ascii(nom);
    if (bas.ends_with(".rar")) {
        std::string_view avant(bas.data(), bas.size() - 4);
        auto part = avant.rfind(".part");
        if (nouvelle_numerotation && part != std::string_view::npos && chiffres(avant.substr(part + 5))) {
            const std::string_view c = std::string_view(nom).substr(part + 5, avant.size() - part - 5);
            std::string n(c);
            // Count up in place, keeping the width unless every digit was a 9.
            int i = static_cast<int>(n.size()) - 1;
            for (; i >= 0; --i) {
                if (n[static_cast<std::size_t>(i)] == '9') {
                    n[static_cast<std::size_t>(i)] = '0';
                } else {
                    ++n[static_cast<std::size_t>(i)];
                    break;
                }
            }
            if (i < 0) n.insert(n.begin(), '1');
            return nom.substr(0, part + 5) + n + nom.substr(nom.size() - 4);
        }
        const bool majuscule = nom[nom.size() - 3] == 'R';
        return nom.substr(0, nom.size() - 3) + (majuscule ? "R00" : "r00");
    }
    auto point = nom.rfind('.');
    if (point == std::string::npos || nom.size() - point != 4) return std::nullopt;
    char lettre = nom[point + 1];
    std::string_view n(nom.data() + point + 2, 2);
    if (!std::isalpha(static_cast<unsigned char>(lettre)) || !chiffres(n)) return std::nullopt;
    int valeur = (n[0] - '0') * 10 + (n[1] - '0');
    if (valeur == 99) {
        if (lettre == 'z' || lettre == 'Z') return std::nullopt;
        ++lettre;
        valeur = 0;
    } else {
        ++valeur;
    }
    return fmt::format("{}{}{:02}", nom.substr(0, point + 1), lettre, valeur);
}

std::optional<std::string> nom_premier_volume_rar(const std::string& nom) {
    std::string bas = minuscules_ascii(nom);
    if (bas.ends_with(".rar")) {
        std::string_view avant(bas.data(), bas.size() - 4);
        auto part = avant.rfind(".part");
        if (part != std::string_view::npos && chiffres(avant.substr(part + 5))) {
            std::size_t largeur = avant.size() - part - 5;
            return fmt::format("{}.part{:0{}}{}", nom.substr(0, part), 1, largeur, nom.substr(nom.size() - 4));
        }
        return nom;
    }
    auto point = nom.rfind('.');
    if (point != std::string::npos && nom.size() - point == 4 && std::isalpha(static_cast<unsigned char>(nom[point + 1])) &&
        chiffres(std::string_view(nom).substr(point + 2)))
        return nom.substr(0, point) + (std::isupper(static_cast<unsigned char>(nom[point + 1])) ? ".RAR" : ".rar");
    return std::nullopt;
}

} // namespace zizuze::archives
