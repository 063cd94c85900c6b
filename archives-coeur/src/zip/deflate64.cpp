#include "archives_coeur/zip/deflate64.hpp"

namespace zizuze::archives {
namespace {

constexpr std::size_t taille_fenetre = 65536;

constexpr std::uint16_t base_longueur[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::uint8_t extra_longueur[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr std::uint32_t base_distance[32] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
                                             257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145,
                                             8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::uint8_t extra_distance[32] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                                             7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

ErreurEs abime(const char* quoi) {
    return erreur_archive_vers_es(Corrompue{std::string("deflate64 : ") + quoi});
}

// Canonical code from lengths; false when over-subscribed.
bool construire(InflateurDeflate64::Huffman& h, const std::uint8_t* longueurs, int n) {
    h.compte.fill(0);
    for (int s = 0; s < n; ++s) ++h.compte[longueurs[s]];
    if (h.compte[0] == n) return true;  // no codes: decoding fails if ever used
    int reste = 1;
    for (int l = 1; l < 16; ++l) {
        reste <<= 1;
        reste -= h.compte[l];
        if (reste < 0) return false;
    }
    std::uint16_t decalages[16]{};
    for (int l = 1; l < 15; ++l) decalages[l + 1] = static_cast<std::uint16_t>(decalages[l] + h.compte[l]);
    for (int s = 0; s < n; ++s)
        if (longueurs[s]) h.symbole[decalages[longueurs[s]]++] = static_cast<std::uint16_t>(s);
    // Short codes through one lookup: canonical codes in (length, symbol) order, bit-reversed.
    h.rapide.fill(0);
    unsigned code = 0;
    int index = 0;
    for (int l = 1; l <= 10; ++l) {
        for (int k = 0; k < h.compte[l]; ++k, ++index, ++code) {
            unsigned inverse = 0;
            for (int b = 0; b < l; ++b) inverse |= ((code >> b) & 1u) << (l - 1 - b);
            for (unsigned r = inverse; r < 1024; r += 1u << l)
                h.rapide[r] = static_cast<std::uint16_t>((h.symbole[index] << 4) | l);
        }
        code <<= 1;
    }
    return true;
}

} // namespace

InflateurDeflate64::InflateurDeflate64(Lecteur& source)
    : source_(source), entree_(65536), fenetre_(taille_fenetre) {}

ResultatEs<void> InflateurDeflate64::charger(int n) {
    while (nbits_ < n) {
        if (pos_ == fin_) {
            auto lu = source_.lire(entree_);
            if (!lu) return std::unexpected(lu.error());
            if (*lu == 0) return std::unexpected(ErreurEs::simple(GenreEs::FinInattendue, "deflate64 : fin inattendue"));
            pos_ = 0;
            fin_ = *lu;
        }
        tampon_bits_ |= std::uint64_t(entree_[pos_++]) << nbits_;
        nbits_ += 8;
        ++consommes_;
    }
    return {};
}

ResultatEs<void> InflateurDeflate64::charger_si_possible(int n) {
    auto r = charger(n);
    if (!r && r.error().genre != GenreEs::FinInattendue) return r;
    return {};
}

ResultatEs<std::uint32_t> InflateurDeflate64::bits(int n) {
    if (n == 0) return 0u;
    if (auto r = charger(n); !r) return std::unexpected(r.error());
    std::uint32_t v = static_cast<std::uint32_t>(tampon_bits_ & ((std::uint64_t(1) << n) - 1));
    tampon_bits_ >>= n;
    nbits_ -= n;
    return v;
}

ResultatEs<int> InflateurDeflate64::decoder(const Huffman& h) {
    if (nbits_ < 10)
        if (auto r = charger_si_possible(10); !r) return std::unexpected(r.error());
    if (std::uint16_t v = h.rapide[tampon_bits_ & 1023]; v != 0 && (v & 15) <= nbits_) {
        tampon_bits_ >>= (v & 15);
        nbits_ -= (v & 15);
        return v >> 4;
    }
    int code = 0, premier = 0, index = 0;
    for (int l = 1; l < 16; ++l) {
        auto b = bits(1);
        if (!b) return std::unexpected(b.error());
        code |= static_cast<int>(*b);
        int compte = h.compte[l];
        if (code - compte < premier) return h.symbole[index + (code - premier)];
        index += compte;
        premier += compte;
        premier <<= 1;
        code <<= 1;
    }
    return std::unexpected(abime("code invalide"));
}

ResultatEs<void> InflateurDeflate64::tables_dynamiques() {
    static constexpr std::uint8_t ordre[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    auto hlit = bits(5), hdist = bits(5), hclen = bits(4);
    if (!hlit || !hdist || !hclen)
        return std::unexpected(!hlit ? hlit.error() : !hdist ? hdist.error() : hclen.error());
    int nlen = static_cast<int>(*hlit) + 257, ndist = static_cast<int>(*hdist) + 1, ncode = static_cast<int>(*hclen) + 4;
    if (nlen > 288 || ndist > 32) return std::unexpected(abime("en-tête de bloc"));
    std::uint8_t longueurs[320]{};
    for (int i = 0; i < ncode; ++i) {
        auto b = bits(3);
        if (!b) return std::unexpected(b.error());
        longueurs[ordre[i]] = static_cast<std::uint8_t>(*b);
    }
    Huffman codes;
    if (!construire(codes, longueurs, 19)) return std::unexpected(abime("table des longueurs"));
    std::uint8_t l2[320]{};
    int i = 0;
    while (i < nlen + ndist) {
        auto s = decoder(codes);
        if (!s) return std::unexpected(s.error());
        if (*s < 16) {
            l2[i++] = static_cast<std::uint8_t>(*s);
            continue;
        }
        std::uint8_t valeur = 0;
        int repete;
        if (*s == 16) {
            if (i == 0) return std::unexpected(abime("répétition sans longueur"));
            valeur = l2[i - 1];
            auto b = bits(2);
            if (!b) return std::unexpected(b.error());
            repete = 3 + static_cast<int>(*b);
        } else if (*s == 17) {
            auto b = bits(3);
            if (!b) return std::unexpected(b.error());
            repete = 3 + static_cast<int>(*b);
        } else {
            auto b = bits(7);
            if (!b) return std::unexpected(b.error());
            repete = 11 + static_cast<int>(*b);
        }
        if (i + repete > nlen + ndist) return std::unexpected(abime("trop de longueurs"));
        while (repete--) l2[i++] = valeur;
    }
    if (l2[256] == 0) return std::unexpected(abime("fin de bloc absente"));
    if (!construire(longueurs_, l2, nlen) || !construire(distances_, l2 + nlen, ndist))
        return std::unexpected(abime("table de codes"));
    return {};
}

ResultatEs<void> InflateurDeflate64::entete_bloc() {
    auto fin = bits(1);
    if (!fin) return std::unexpected(fin.error());
    auto type = bits(2);
    if (!type) return std::unexpected(type.error());
    dernier_ = *fin != 0;
    if (*type == 0) {
        // Stored: drop to a byte boundary, then LEN and its complement.
        tampon_bits_ >>= nbits_ % 8;
        nbits_ -= nbits_ % 8;
        auto len = bits(16), nlen = bits(16);
        if (!len || !nlen) return std::unexpected(!len ? len.error() : nlen.error());
        if ((*len ^ 0xFFFF) != *nlen) return std::unexpected(abime("bloc stocké"));
        reste_stocke_ = *len;
        etat_ = Etat::Stocke;
    } else if (*type == 1) {
        std::uint8_t l[320];
        for (int i = 0; i < 144; ++i) l[i] = 8;
        for (int i = 144; i < 256; ++i) l[i] = 9;
        for (int i = 256; i < 280; ++i) l[i] = 7;
        for (int i = 280; i < 288; ++i) l[i] = 8;
        construire(longueurs_, l, 288);
        for (int i = 0; i < 32; ++i) l[i] = 5;
        construire(distances_, l, 32);
        etat_ = Etat::Code;
    } else if (*type == 2) {
        if (auto r = tables_dynamiques(); !r) return r;
        etat_ = Etat::Code;
    } else {
        return std::unexpected(abime("type de bloc"));
    }
    return {};
}

void InflateurDeflate64::sortir(std::uint8_t b, std::uint8_t* dest) {
    fenetre_[total_ & (taille_fenetre - 1)] = b;
    ++total_;
    *dest = b;
}

ResultatEs<std::size_t> InflateurDeflate64::lire(std::span<std::uint8_t> tampon) {
    std::size_t n = 0;
    while (n < tampon.size()) {
        if (reste_copie_ > 0) {
            std::uint8_t b = fenetre_[(total_ - distance_) & (taille_fenetre - 1)];
            sortir(b, &tampon[n++]);
            --reste_copie_;
            continue;
        }
        switch (etat_) {
        case Etat::Fini: return n;
        case Etat::Entete:
            if (auto r = entete_bloc(); !r) return std::unexpected(r.error());
            break;
        case Etat::Stocke: {
            if (reste_stocke_ == 0) {
                etat_ = dernier_ ? Etat::Fini : Etat::Entete;
                break;
            }
            auto b = bits(8);
            if (!b) return std::unexpected(b.error());
            sortir(static_cast<std::uint8_t>(*b), &tampon[n++]);
            --reste_stocke_;
            break;
        }
        case Etat::Code: {
            auto s = decoder(longueurs_);
            if (!s) return std::unexpected(s.error());
            if (*s < 256) {
                sortir(static_cast<std::uint8_t>(*s), &tampon[n++]);
            } else if (*s == 256) {
                etat_ = dernier_ ? Etat::Fini : Etat::Entete;
            } else {
                int k = *s - 257;
                if (k >= 29) return std::unexpected(abime("longueur invalide"));
                auto e = bits(extra_longueur[k]);
                if (!e) return std::unexpected(e.error());
                std::uint32_t longueur = base_longueur[k] + *e;
                auto d = decoder(distances_);
                if (!d) return std::unexpected(d.error());
                if (*d >= 32) return std::unexpected(abime("distance invalide"));
                auto ed = bits(extra_distance[*d]);
                if (!ed) return std::unexpected(ed.error());
                std::uint32_t distance = base_distance[*d] + *ed;
                if (distance > total_ || distance > taille_fenetre) return std::unexpected(abime("distance trop grande"));
                reste_copie_ = longueur;
                distance_ = distance;
            }
            break;
        }
        }
    }
    return n;
}

} // namespace zizuze::archives
