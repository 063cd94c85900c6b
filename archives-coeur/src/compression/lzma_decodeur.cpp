#include "archives_coeur/compression/lzma_decodeur.hpp"
#include "archives_coeur/7z/decodeur.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <new>
#include <cstring>

namespace zizuze::archives::sz {
namespace {

constexpr std::uint32_t haut = 1u << 24;
constexpr std::uint32_t proba_initiale = 1024;

struct Longueurs {
    std::uint16_t choix, choix2;
    std::uint16_t bas[16][8], moyen[16][8], haut[256];
};

struct Probas {
    std::uint16_t est_match[12 * 16];
    std::uint16_t est_rep[12], est_rep0[12], est_rep1[12], est_rep2[12];
    std::uint16_t rep0_long[12 * 16];
    std::uint16_t tranche[4][64];
    std::uint16_t special[115];
    std::uint16_t alignement[16];
    Longueurs longueur, longueur_rep;
    // Last: only 0x300 << (lc + lp) are used. A matched literal's last bit loads the children
    // of its node before knowing it is the last, up to 0x100 past the block.
    std::uint16_t litteraux[(0x300 << 4) + 0x100];
};

enum class Issue : std::uint8_t { Limite, Entree, Marque, Invalide };

// The coder's state and its window: either circular (a dictionary of `cap` bytes whose
// spans are handed out between decoding steps) or flat (the whole output).
struct Noyau {
    Probas p;
    std::uint32_t etat = 0, rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;
    unsigned lc = 0, lp_masque = 0, pb_masque = 0;
    std::uint32_t range = 0, code = 0;
    std::uint8_t* fen = nullptr;
    std::size_t cap = 0, pos = 0;
    std::size_t origine = 0;    // window index of the last dictionary reset (flat window)
    std::uint64_t avant = 0;    // bytes since that reset lying before index 0 (circular window)
    std::uint32_t dict = 0;     // distances stay below this
    std::uint32_t attente = 0;  // bytes of a match still to copy
    std::uint8_t prec = 0;      // last byte written

    std::uint64_t ecrits() const { return avant + pos - origine; }

    void proprietes(ProprietesLzma pr) {
        lc = pr.lc;
        lp_masque = (1u << pr.lp) - 1;
        pb_masque = (1u << pr.pb) - 1;
    }

    void remise_etat() {
        const std::size_t n = offsetof(Probas, litteraux) / 2 + (std::size_t(0x300) << (lc + std::popcount(lp_masque)));
        std::fill_n(reinterpret_cast<std::uint16_t*>(&p), n, std::uint16_t(proba_initiale));
        etat = rep0 = rep1 = rep2 = rep3 = 0;
        attente = 0;
    }

    // The window forgets everything: the next byte is the first of a new dictionary.
    void remise_dictionnaire() {
        origine = pos;
        avant = 0;
        prec = 0;
        attente = 0;
    }

    bool debut_rc(const std::uint8_t*& in) {
        if (in[0] != 0) return false;
        code = std::uint32_t(in[1]) << 24 | std::uint32_t(in[2]) << 16 | std::uint32_t(in[3]) << 8 | in[4];
        range = 0xFFFFFFFFu;
        in += 5;
        return true;
    }

    // The range coder at the end of its data: normalised, nothing left in the code.
    bool fin_rc(const std::uint8_t*& in) {
        if (range < haut) {
            range <<= 8;
            code = code << 8 | *in++;
        }
        return code == 0;
    }

    // Copies n bytes from distance d + 1 at pos, inside the window (n <= cap - pos).
    static inline void copier(std::uint8_t* fen, std::size_t cap, std::size_t pos, std::size_t n, std::uint32_t d) {
        std::size_t src = pos - d - 1;
        if (src >= cap) src += cap;
        std::uint8_t* o = fen + pos;
        const std::uint8_t* s = fen + src;
        if (src + n <= cap) {
            if (d >= 15) {
                // The source is at least 16 bytes behind: whole 16-byte steps, the last may
                // spill into bytes written later or beyond any distance in use.
                std::size_t i = 0;
                do {
                    std::memcpy(o + i, s + i, 16);
                    i += 16;
                } while (i < n);
            } else if (d == 0) {
                std::memset(o, *s, n);
            } else if (d >= 7) {
                std::size_t i = 0;
                do {
                    std::memcpy(o + i, s + i, 8);
                    i += 8;
                } while (i < n);
            } else {
                for (std::size_t i = 0; i < n; ++i) o[i] = s[i];
            }
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                o[i] = fen[src];
                if (++src == cap) src = 0;
            }
        }
    }

    Issue decoder(const std::uint8_t*& in_ref, const std::uint8_t* fin, const std::uint8_t* arret, std::size_t limite) {
        if (lc == 3 && lp_masque == 0 && pb_masque == 3) return decoder_<true>(in_ref, fin, arret, limite);
        return decoder_<false>(in_ref, fin, arret, limite);
    }

    // `Usuel`: lc = 3, lp = 0, pb = 2, what nearly every stream uses, as constants: they free
    // registers the loop otherwise spills, and shorten the chain from a literal's last bit
    // to the next literal's first probability.
    template <bool Usuel>
    Issue decoder_(const std::uint8_t*& in_ref, const std::uint8_t* fin, const std::uint8_t* arret, std::size_t limite);
};

#define NORMALISER                  \
    if (range < haut) {             \
        range <<= 8;                \
        code = code << 8 | *in++;   \
    }

#define BIT(prob, b)                                                          \
    do {                                                                      \
        NORMALISER                                                            \
        const std::uint32_t pr_ = (prob);                                     \
        const std::uint32_t borne_ = (range >> 11) * pr_;                     \
        if (code < borne_) {                                                  \
            range = borne_;                                                   \
            (prob) = static_cast<std::uint16_t>(pr_ + ((2048 - pr_) >> 5));   \
            b = 0;                                                            \
        } else {                                                              \
            range -= borne_;                                                  \
            code -= borne_;                                                   \
            (prob) = static_cast<std::uint16_t>(pr_ - (pr_ >> 5));            \
            b = 1;                                                            \
        }                                                                     \
    } while (0)

// A bit decoded without a branch on its value, which literals make unpredictable (written
// with masks: compilers turn plain selections back into branches); m takes it as its low
// bit. masque_ is all ones for a 0 bit.
#define BIT_SB(prob, m)                                                                      \
    do {                                                                                     \
        NORMALISER                                                                           \
        std::uint16_t& p_ = (prob);                                                          \
        const std::uint32_t pr_ = p_;                                                        \
        const std::uint32_t borne_ = (range >> 11) * pr_;                                    \
        const auto masque_ = static_cast<std::uint32_t>((std::uint64_t(code) - borne_) >> 32); \
        range = ((range - borne_) & ~masque_) | (borne_ & masque_);                          \
        code -= borne_ & ~masque_;                                                           \
        p_ = static_cast<std::uint16_t>(((pr_ + ((2048 - pr_) >> 5)) & masque_) |           \
                                        ((pr_ - (pr_ >> 5)) & ~masque_));                    \
        m = (m << 1) + 1 + masque_;                                                          \
    } while (0)
#define BIT_ARBRE(probs, m) BIT_SB((probs)[m], m)

#define LONGUEUR(L, res)                                    \
    do {                                                    \
        std::uint32_t b_, m_ = 1;                           \
        BIT((L).choix, b_);                                 \
        if (!b_) {                                          \
            BIT_ARBRE((L).bas[ps], m_);                     \
            BIT_ARBRE((L).bas[ps], m_);                     \
            BIT_ARBRE((L).bas[ps], m_);                     \
            res = m_ - 8;                                   \
        } else {                                            \
            BIT((L).choix2, b_);                            \
            if (!b_) {                                      \
                BIT_ARBRE((L).moyen[ps], m_);               \
                BIT_ARBRE((L).moyen[ps], m_);               \
                BIT_ARBRE((L).moyen[ps], m_);               \
                res = m_ - 8 + 8;                           \
            } else {                                        \
                do BIT_ARBRE((L).haut, m_);                 \
                while (m_ < 0x100);                         \
                res = m_ - 0x100 + 16;                      \
            }                                               \
        }                                                   \
    } while (0)

// One bit of a literal's tree with no branch on its value: the flags of a single compare
// drive every selection (range, code, probability, what the next bit reads), which keeps the
// chain from one bit to the next at a multiply and a compare. The caller has normalised.
// `x` keeps its value for a 0 bit and takes `x1` for a 1; m becomes 2m + bit. Gives the
// probability to store back.
struct Choix {
    std::uint32_t x, x1;
};

template <std::size_t N>
[[gnu::always_inline]] inline std::uint32_t bit_litteral(std::uint32_t& range, std::uint32_t& code, std::uint32_t pr,
                                                         std::size_t& m, Choix (&c)[N]) {
    std::uint32_t borne = (range >> 11) * pr;
    const std::uint32_t r1 = range - borne, c1 = code - borne;
    std::uint32_t p = pr + ((2048 - pr) >> 5);
    const std::uint32_t p1 = pr - (pr >> 5);
    m <<= 1;
#if defined(__x86_64__) && defined(__GNUC__)
    static_assert(N == 1 || N == 3);
    if constexpr (N == 1) {
        asm("cmpl %[b], %[c]\n\t"
            "cmovael %[r1], %[b]\n\t"
            "cmovael %[c1], %[c]\n\t"
            "cmovael %[p1], %[p]\n\t"
            "cmovael %[y0], %[x0]\n\t"
            "sbbq $-1, %[m]"
            : [b] "+&r"(borne), [c] "+&r"(code), [p] "+&r"(p), [x0] "+&r"(c[0].x), [m] "+&r"(m)
            : [r1] "r"(r1), [c1] "r"(c1), [p1] "r"(p1), [y0] "r"(c[0].x1)
            : "cc");
    } else {
        asm("cmpl %[b], %[c]\n\t"
            "cmovael %[r1], %[b]\n\t"
            "cmovael %[c1], %[c]\n\t"
            "cmovael %[p1], %[p]\n\t"
            "cmovael %[y0], %[x0]\n\t"
            "cmovael %[y1], %[x1]\n\t"
            "cmovael %[y2], %[x2]\n\t"
            "sbbq $-1, %[m]"
            : [b] "+&r"(borne), [c] "+&r"(code), [p] "+&r"(p), [x0] "+&r"(c[0].x), [x1] "+&r"(c[1].x),
              [x2] "+&r"(c[2].x), [m] "+&r"(m)
            : [r1] "r"(r1), [c1] "r"(c1), [p1] "r"(p1), [y0] "r"(c[0].x1), [y1] "r"(c[1].x1), [y2] "r"(c[2].x1)
            : "cc");
    }
    range = borne;
#else
    const auto masque = static_cast<std::uint32_t>((std::uint64_t(code) - borne) >> 32);  // all ones for 0
    range = (r1 & ~masque) | (borne & masque);
    code = (c1 & ~masque) | (code & masque);
    p = (p & masque) | (p1 & ~masque);
    for (auto& e : c) e.x = (e.x & masque) | (e.x1 & ~masque);
    m += std::uint32_t(1 + masque);
#endif
    return p;
}

template <bool Usuel>
Issue Noyau::decoder_(const std::uint8_t*& in_ref, const std::uint8_t* fin, const std::uint8_t* arret, std::size_t limite) {
    std::uint32_t range = this->range, code = this->code;
    const std::uint8_t* in = in_ref;
    std::size_t pos = this->pos;
    std::uint32_t etat = this->etat, rep0 = this->rep0, rep1 = this->rep1, rep2 = this->rep2, rep3 = this->rep3;
    std::uint32_t prec = this->prec;
    std::uint8_t* const fen = this->fen;
    const std::size_t cap = this->cap, org = this->origine;
    const std::uint64_t dec = this->avant - this->origine;  // bytes since the reset = dec + pos
    const std::uint32_t dictm = this->dict;
    const unsigned lc = Usuel ? 3 : this->lc, lp_masque = Usuel ? 0 : this->lp_masque,
                   pb_masque = Usuel ? 3 : this->pb_masque;
    Probas& P = this->p;
    Issue issue = Issue::Limite;
    std::size_t pos_symbole = pos;
    std::uint32_t attente = this->attente;

    if (attente && pos < limite) {
        const std::size_t n = std::min<std::size_t>(attente, limite - pos);
        copier(fen, cap, pos, n, rep0);
        pos += n;
        attente -= static_cast<std::uint32_t>(n);
        prec = fen[pos - 1];
    }

    // With lc = 3 and lp = 0 the next literal's tree is known from the last byte's first three
    // bits: it and its first probability are loaded as soon as they are known (after those bits
    // of a literal, after a match), not on the chain from one symbol to the next. Always
    // lit_suiv = the tree for prec and pc_suiv = lit_suiv[1]: only a plain literal of that
    // tree writes lit_suiv[1], before its third bit.
    std::uint16_t* lit_suiv = P.litteraux + 0x300 * std::size_t(prec >> 5);
    std::uint32_t pc_suiv = lit_suiv[1];
#define SUIVANT(octet)                                                   \
    if constexpr (Usuel) {                                               \
        lit_suiv = P.litteraux + 0x300 * std::size_t((octet) >> 5);      \
        pc_suiv = lit_suiv[1];                                           \
    }

    while (pos < limite) {
        if (in > arret) {
            issue = Issue::Entree;
            break;
        }
        pos_symbole = pos;
        const std::uint32_t ps = static_cast<std::uint32_t>(pos - org) & pb_masque;
        std::uint32_t b;
        BIT(P.est_match[etat * 16 + ps], b);
        if (!b) {
            std::uint16_t* lit = Usuel ? lit_suiv
                                       : P.litteraux + 0x300 * ((((pos - org) & lp_masque) << lc) +
                                                                std::size_t(prec >> (8 - lc)));
            // 64 bits wide, so that a child's address is one addressing mode away from m: a
            // 32-bit index took two more instructions on the chain from one bit to the next.
            std::size_t m = 1;
            if (etat < 7) {
                // Both children's probabilities are loaded while the bit is decoded, which
                // takes the load off the chain from one bit to the next. The last bit's
                // children lie in the unused part of the 0x300 block.
                std::uint32_t pc = Usuel ? pc_suiv : lit[1];
                if constexpr (Usuel) {
                    for (int k = 0; k < 3; ++k) {
                        NORMALISER
                        Choix c[1] = {{lit[2 * m], lit[2 * m + 1]}};
                        const std::size_t i = m;
                        lit[i] = static_cast<std::uint16_t>(bit_litteral(range, code, pc, m, c));
                        pc = c[0].x;
                    }
                    SUIVANT((m & 7) << 5)
                }
                do {
                    NORMALISER
                    Choix c[1] = {{lit[2 * m], lit[2 * m + 1]}};
                    const std::size_t i = m;
                    lit[i] = static_cast<std::uint16_t>(bit_litteral(range, code, pc, m, c));
                    pc = c[0].x;
                } while (m < 0x100);
                etat = etat < 4 ? 0 : etat - 3;
            } else {
                // The byte at the last distance steers the tree while its bits agree.
                std::size_t s = pos - rep0 - 1;
                if (s >= cap) s += cap;
                std::uint32_t octet = fen[s];
                // While they agree the tree is the one of the match bit (0x100 + 0x100 * bit),
                // after that the plain one; both children of the node are loaded ahead.
                std::uint32_t decal = 0x100;
                octet <<= 1;
                std::uint32_t i = decal + (octet & decal) + 1;
                std::uint32_t pc = lit[i];
                do {
                    NORMALISER
                    const std::uint32_t bm = 0u - ((octet & decal) >> 8);  // all ones: match bit 1
                    octet <<= 1;
                    const std::uint32_t t = decal + (octet & decal);
                    const auto i0 = static_cast<std::uint32_t>((t & ~bm) + 2 * m),
                               i1 = static_cast<std::uint32_t>((t & bm) + 2 * m + 1);
                    Choix c[3] = {{lit[i0], lit[i1]}, {i0, i1}, {decal & ~bm, decal & bm}};
                    lit[i] = static_cast<std::uint16_t>(bit_litteral(range, code, pc, m, c));
                    pc = c[0].x;
                    i = c[1].x;
                    decal = c[2].x;
                } while (m < 0x100);
                SUIVANT(m & 0xFF)
                etat = etat < 10 ? etat - 3 : etat - 6;
            }
            prec = static_cast<std::uint8_t>(m);
            fen[pos++] = static_cast<std::uint8_t>(prec);
            continue;
        }
        std::uint32_t longueur;
        BIT(P.est_rep[etat], b);
        if (!b) {
            LONGUEUR(P.longueur, longueur);
            etat = etat < 7 ? 7 : 10;
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            std::uint32_t t = 1;
            std::uint16_t* pt = P.tranche[longueur < 3 ? longueur : 3];
            BIT_ARBRE(pt, t);
            BIT_ARBRE(pt, t);
            BIT_ARBRE(pt, t);
            BIT_ARBRE(pt, t);
            BIT_ARBRE(pt, t);
            BIT_ARBRE(pt, t);
            const std::uint32_t tranche = t - 64;
            if (tranche < 4) {
                rep0 = tranche;
            } else {
                const unsigned nd = (tranche >> 1) - 1;
                std::uint32_t d = 2 | (tranche & 1);
                if (tranche < 14) {
                    d <<= nd;
                    std::uint16_t* sp = P.special + d - tranche;
                    std::uint32_t m = 1;
                    for (unsigned i = 0; i < nd; ++i) {
                        std::uint32_t u;
                        BIT(sp[m], u);
                        m = (m << 1) | u;
                        d += u << i;
                    }
                } else {
                    for (unsigned k = nd - 4; k; --k) {
                        NORMALISER
                        range >>= 1;
                        code -= range;
                        const std::uint32_t masque = 0u - (code >> 31);
                        code += range & masque;
                        d = (d << 1) + (masque + 1);
                    }
                    d <<= 4;
                    std::uint32_t m = 1, u;
                    BIT(P.alignement[m], u);
                    m = (m << 1) | u;
                    d |= u;
                    BIT(P.alignement[m], u);
                    m = (m << 1) | u;
                    d |= u << 1;
                    BIT(P.alignement[m], u);
                    m = (m << 1) | u;
                    d |= u << 2;
                    BIT(P.alignement[m], u);
                    d |= u << 3;
                    if (d == 0xFFFFFFFFu) {
                        issue = Issue::Marque;
                        break;
                    }
                }
                rep0 = d;
            }
        } else {
            BIT(P.est_rep0[etat], b);
            if (!b) {
                BIT(P.rep0_long[etat * 16 + ps], b);
                if (!b) {
                    if (dec + pos == 0) {
                        issue = Issue::Invalide;
                        break;
                    }
                    etat = etat < 7 ? 9 : 11;
                    std::size_t s = pos - rep0 - 1;
                    if (s >= cap) s += cap;
                    prec = fen[s];
                    fen[pos++] = static_cast<std::uint8_t>(prec);
                    SUIVANT(prec)
                    continue;
                }
            } else {
                std::uint32_t d;
                BIT(P.est_rep1[etat], b);
                if (!b) {
                    d = rep1;
                } else {
                    BIT(P.est_rep2[etat], b);
                    if (!b) {
                        d = rep2;
                    } else {
                        d = rep3;
                        rep3 = rep2;
                    }
                    rep2 = rep1;
                }
                rep1 = rep0;
                rep0 = d;
            }
            LONGUEUR(P.longueur_rep, longueur);
            etat = etat < 7 ? 8 : 11;
        }
        if (rep0 >= dictm || rep0 >= dec + pos) {
            issue = Issue::Invalide;
            break;
        }
        const std::size_t total = longueur + 2;
        const std::size_t n = std::min(total, limite - pos);
        copier(fen, cap, pos, n, rep0);
        pos += n;
        prec = fen[pos - 1];
        SUIVANT(prec)
        attente = static_cast<std::uint32_t>(total - n);
    }
#undef SUIVANT
    if (in > fin) {
        // The last symbol was read from the padding: the input ended within it.
        pos = pos_symbole;
        attente = 0;
        issue = Issue::Entree;
    }
    this->range = range;
    this->code = code;
    in_ref = in;
    this->pos = pos;
    this->etat = etat;
    this->rep0 = rep0;
    this->rep1 = rep1;
    this->rep2 = rep2;
    this->rep3 = rep3;
    this->prec = static_cast<std::uint8_t>(prec);
    this->attente = attente;
    return issue;
}

#undef LONGUEUR
#undef BIT_ARBRE
#undef BIT_SB
#undef BIT
#undef NORMALISER

// liblzma's dictionary, which decides which distances are valid, is rounded up to 16 bytes.
std::uint32_t dictionnaire_effectif(std::uint32_t d) {
    const std::uint64_t r = (std::max<std::uint64_t>(d, 4096) + 15) & ~std::uint64_t(15);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(r, 0xFFFFFFF0u));
}

// The packed input read by large pieces into a buffer followed by zeroed padding.
class Entree {
public:
    explicit Entree(Lecteur& source) : source_(source), tampon_(taille + marge_lzma) {}

    const std::uint8_t* debut() const { return tampon_.data() + debut_; }
    const std::uint8_t* fin() const { return tampon_.data() + fin_; }
    bool finie() const { return fin_source_; }
    std::size_t disponibles() const { return fin_ - debut_; }
    void avancer_a(const std::uint8_t* p) { debut_ = static_cast<std::size_t>(p - tampon_.data()); }

    // Tops the buffer up (keeping what is left) when it holds fewer than `minimum` bytes.
    ResultatEs<void> remplir(std::size_t minimum) {
        minimum = std::min(minimum, taille);
        if (disponibles() >= minimum || fin_source_) return {};
        std::memmove(tampon_.data(), tampon_.data() + debut_, fin_ - debut_);
        fin_ -= debut_;
        debut_ = 0;
        while (fin_ < minimum && !fin_source_) {
            auto n = source_.lire(std::span<std::uint8_t>(tampon_.data() + fin_, taille - fin_));
            if (!n) return std::unexpected(n.error());
            if (*n == 0) fin_source_ = true;
            fin_ += *n;
        }
        std::memset(tampon_.data() + fin_, 0, marge_lzma);
        return {};
    }

    static constexpr std::size_t taille = 1 << 16;

private:
    Lecteur& source_;
    TamponBrut tampon_;
    std::size_t debut_ = 0, fin_ = 0;
    bool fin_source_ = false;
};

std::unique_ptr<std::uint8_t[]> fenetre(std::size_t cap) {
    auto f = std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[cap + marge_lzma]);
    if (f) std::memset(f.get() + cap, 0, marge_lzma);
    return f;
}

// Common to both readers: hands out the window's fresh bytes, errors made sticky.
class LecteurFenetre : public Lecteur {
public:
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (t.empty()) return 0;
        for (;;) {
            if (lus_ < n_->pos) {
                const std::size_t k = std::min(t.size(), n_->pos - lus_);
                std::memcpy(t.data(), n_->fen + lus_, k);
                lus_ += k;
                return k;
            }
            if (erreur_) return std::unexpected(*erreur_);
            if (fini_) return 0;
            if (n_->pos == n_->cap) {
                // Everything handed out: the window starts over, its bytes stay the dictionary.
                n_->avant += n_->cap;
                n_->pos = lus_ = 0;
            }
            if (auto r = produire(); !r) erreur_ = r.error();
        }
    }

protected:
    explicit LecteurFenetre(Lecteur& source) : entree_(source) {}

    bool preparer(std::uint32_t dictionnaire) {
        n_ = std::make_unique<Noyau>();
        n_->dict = dictionnaire_effectif(dictionnaire);
        n_->cap = std::size_t(n_->dict) + marge_lzma;
        fen_ = fenetre(n_->cap);
        n_->fen = fen_.get();
        return fen_ != nullptr;
    }

    // Decodes a step into the window, or sets fini_; may produce nothing.
    virtual ResultatEs<void> produire() = 0;

    // Decodes up to `limite` from the buffered input, refilling it as needed.
    ResultatEs<Issue> decoder_entree(std::size_t limite) {
        for (;;) {
            if (auto r = entree_.remplir(marge_lzma); !r) return std::unexpected(r.error());
            const std::uint8_t* in = entree_.debut();
            const std::uint8_t* fin = entree_.fin();
            const std::uint8_t* arret = entree_.finie() ? fin : fin - marge_lzma;
            const Issue i = n_->decoder(in, fin, arret, limite);
            entree_.avancer_a(std::min(in, fin));
            if (i != Issue::Entree) return i;
            if (entree_.finie()) return std::unexpected(lzma_incomplet());
        }
    }

    Entree entree_;
    std::unique_ptr<Noyau> n_;
    std::unique_ptr<std::uint8_t[]> fen_;
    std::size_t lus_ = 0;
    bool fini_ = false;
    std::optional<ErreurEs> erreur_;
};

class LecteurLzma1 final : public LecteurFenetre {
public:
    LecteurLzma1(Lecteur& source, std::optional<std::uint64_t> taille) : LecteurFenetre(source), reste_(taille) {}

    bool initialiser(ProprietesLzma p, std::uint32_t dictionnaire) {
        if (!preparer(dictionnaire)) return false;
        n_->proprietes(p);
        n_->remise_etat();
        n_->remise_dictionnaire();
        return true;
    }

private:
    ResultatEs<void> produire() override {
        if (!demarre_) {
            if (auto r = entree_.remplir(5); !r) return std::unexpected(r.error());
            if (entree_.disponibles() < 5) return std::unexpected(lzma_incomplet());
            const std::uint8_t* in = entree_.debut();
            if (!n_->debut_rc(in)) return std::unexpected(lzma_invalide());
            entree_.avancer_a(in);
            demarre_ = true;
        }
        if (reste_ && *reste_ == 0) return terminer();
        std::size_t limite = n_->cap;
        if (reste_) limite = static_cast<std::size_t>(std::min<std::uint64_t>(limite, n_->pos + *reste_));
        const std::size_t avant = n_->pos;
        auto i = decoder_entree(limite);
        if (!i) return std::unexpected(i.error());
        if (reste_) *reste_ -= n_->pos - avant;
        if (*i == Issue::Invalide) return std::unexpected(lzma_invalide());
        if (*i == Issue::Marque) {
            // Before the announced size, the marker ends the data too early.
            if (reste_ && *reste_ != 0) return std::unexpected(lzma_invalide());
            return finir_rc();
        }
        if (reste_ && *reste_ == 0) {
            if (n_->attente) return std::unexpected(lzma_invalide());
            return terminer();
        }
        return {};
    }

    // At the announced size: the coder must be at its end, or an end marker follows.
    ResultatEs<void> terminer() {
        if (auto r = entree_.remplir(marge_lzma); !r) return std::unexpected(r.error());
        std::uint32_t code = n_->code;
        if (n_->range < haut) {
            if (entree_.disponibles() == 0) return std::unexpected(lzma_incomplet());
            code = code << 8 | *entree_.debut();
        }
        if (code == 0) return finir_rc();
        // Decoding one more symbol: only the end marker may come.
        const std::size_t pos = n_->pos;
        const std::size_t limite = pos + 1;
        auto i = decoder_entree(limite);
        if (!i) return std::unexpected(i.error());
        if (*i != Issue::Marque || n_->pos != pos) {
            n_->pos = pos;
            return std::unexpected(lzma_invalide());
        }
        return finir_rc();
    }

    ResultatEs<void> finir_rc() {
        if (auto r = entree_.remplir(1); !r) return std::unexpected(r.error());
        const std::uint8_t* in = entree_.debut();
        const bool fini = n_->fin_rc(in);
        if (in > entree_.fin()) return std::unexpected(lzma_incomplet());
        entree_.avancer_a(in);
        if (!fini) return std::unexpected(lzma_invalide());
        fini_ = true;
        return {};
    }

    std::optional<std::uint64_t> reste_;
    bool demarre_ = false;
};

// What an LZMA2 chunk asks for, read from its header.
struct Morceau {
    bool lzma = false, remise_dictionnaire = false, remise_etat = false;
    std::optional<std::uint8_t> proprietes;
    std::uint32_t sortie = 0, paquet = 0;
};

// What the stream has set so far, which decides the chunks allowed next.
struct EtatLzma2 {
    bool besoin_dictionnaire = true, besoin_proprietes = true;

    // Length of the header of control byte c.
    static std::size_t longueur(std::uint8_t c) { return c == 0 ? 1 : c < 0x80 ? 3 : c >= 0xC0 ? 6 : 5; }

    // The chunk from its whole header, or nothing when the stream forbids it here.
    std::optional<Morceau> lire(const std::uint8_t* h) {
        const std::uint8_t c = h[0];
        Morceau m;
        if (c >= 0xE0 || c == 1) {
            besoin_proprietes = true;
            besoin_dictionnaire = false;
            m.remise_dictionnaire = true;
        } else if (besoin_dictionnaire) {
            return std::nullopt;
        }
        if (c >= 0x80) {
            m.lzma = true;
            m.sortie = (std::uint32_t(c & 0x1F) << 16 | std::uint32_t(h[1]) << 8 | h[2]) + 1;
            m.paquet = (std::uint32_t(h[3]) << 8 | h[4]) + 1;
            if (c >= 0xC0) {
                if (!proprietes_lzma(h[5])) return std::nullopt;
                besoin_proprietes = false;
                m.proprietes = h[5];
                m.remise_etat = true;
            } else if (besoin_proprietes) {
                return std::nullopt;
            } else {
                m.remise_etat = c >= 0xA0;
            }
        } else {
            if (c > 2) return std::nullopt;
            m.sortie = (std::uint32_t(h[1]) << 8 | h[2]) + 1;
        }
        return m;
    }
};

// Applies a chunk's resets to the coder.
void appliquer(Noyau& n, const Morceau& m) {
    if (m.remise_dictionnaire) n.remise_dictionnaire();
    if (m.proprietes) n.proprietes(*proprietes_lzma(*m.proprietes));
    if (m.remise_etat) n.remise_etat();
}

class LecteurLzma2 final : public LecteurFenetre {
public:
    explicit LecteurLzma2(Lecteur& source) : LecteurFenetre(source), paquet_(0x10000 + marge_lzma) {}

    bool initialiser(std::uint32_t dictionnaire) { return preparer(dictionnaire); }

private:
    ResultatEs<void> produire() override {
        if (reste_ == 0) {
            // A new chunk; a dictionary reset needs the window handed out, as it starts at 0.
            if (auto r = entree_.remplir(6); !r) return std::unexpected(r.error());
            if (entree_.disponibles() == 0) return std::unexpected(lzma_incomplet());
            const std::uint8_t* h = entree_.debut();
            const std::size_t l = EtatLzma2::longueur(h[0]);
            if (h[0] == 0) {
                entree_.avancer_a(h + 1);
                fini_ = true;
                return {};
            }
            if (h[0] >= 3 && h[0] < 0x80) return std::unexpected(lzma_invalide());
            if (entree_.disponibles() < l) return std::unexpected(lzma_incomplet());
            auto m = lzma2_.lire(h);
            if (!m) return std::unexpected(lzma_invalide());
            entree_.avancer_a(h + l);
            if (m->remise_dictionnaire) {
                n_->pos = lus_ = 0;
                n_->avant = 0;
            }
            appliquer(*n_, *m);
            reste_ = m->sortie;
            lzma_ = m->lzma;
            if (lzma_) {
                // The chunk's packed bytes, whole and padded: no input check inside a symbol.
                std::size_t lu = 0;
                while (lu < m->paquet) {
                    if (auto r = entree_.remplir(m->paquet - lu); !r) return std::unexpected(r.error());
                    const std::size_t k = std::min<std::size_t>(m->paquet - lu, entree_.disponibles());
                    if (k == 0) break;
                    std::memcpy(paquet_.data() + lu, entree_.debut(), k);
                    entree_.avancer_a(entree_.debut() + k);
                    lu += k;
                }
                std::memset(paquet_.data() + lu, 0, marge_lzma);
                tronque_ = lu < m->paquet;
                in_ = paquet_.data();
                fin_paquet_ = paquet_.data() + lu;
                if (lu < 5) return std::unexpected(lzma_incomplet());
                if (!n_->debut_rc(in_)) return std::unexpected(lzma_invalide());
            }
            return {};
        }
        const std::size_t limite = std::min<std::size_t>(n_->cap, n_->pos + reste_);
        if (!lzma_) {
            if (auto r = entree_.remplir(limite - n_->pos); !r) return std::unexpected(r.error());
            const std::size_t k = std::min(limite - n_->pos, entree_.disponibles());
            if (k == 0) return std::unexpected(lzma_incomplet());
            std::memcpy(n_->fen + n_->pos, entree_.debut(), k);
            entree_.avancer_a(entree_.debut() + k);
            n_->pos += k;
            n_->prec = n_->fen[n_->pos - 1];
            reste_ -= static_cast<std::uint32_t>(k);
            return {};
        }
        const std::size_t avant = n_->pos;
        const Issue i = n_->decoder(in_, fin_paquet_, fin_paquet_, limite);
        reste_ -= static_cast<std::uint32_t>(n_->pos - avant);
        if (i == Issue::Entree) return std::unexpected(tronque_ ? lzma_incomplet() : lzma_invalide());
        if (i != Issue::Limite) return std::unexpected(lzma_invalide());
        if (reste_ == 0) {
            if (n_->attente || tronque_) return std::unexpected(tronque_ ? lzma_incomplet() : lzma_invalide());
            if (!n_->fin_rc(in_) || in_ != fin_paquet_) return std::unexpected(lzma_invalide());
        }
        return {};
    }

    EtatLzma2 lzma2_;
    TamponBrut paquet_;
    const std::uint8_t* in_ = nullptr;
    const std::uint8_t* fin_paquet_ = nullptr;
    std::uint32_t reste_ = 0;
    bool lzma_ = false, tronque_ = false;
};

} // namespace

std::optional<ProprietesLzma> proprietes_lzma(std::uint8_t octet) {
    if (octet >= 9 * 5 * 5) return std::nullopt;
    ProprietesLzma p;
    p.lc = octet % 9;
    p.lp = octet / 9 % 5;
    p.pb = octet / 45;
    if (p.lc + p.lp > 4) return std::nullopt;
    return p;
}

ResultatSz<std::unique_ptr<Lecteur>> lecteur_lzma1(Lecteur& entree, ProprietesLzma p, std::uint32_t dictionnaire,
                                                   std::optional<std::uint64_t> taille) {
    if (p.lc + p.lp > 4 || p.pb > 4) return std::unexpected(ErreurSz{ErreurSz::Genre::Methode, "lzma lc+lp > 4", {}});
    if (dictionnaire > memoire_max_codeur) return std::unexpected(ErreurSz{ErreurSz::Genre::Memoire, "dictionnaire", {}});
    auto l = std::make_unique<LecteurLzma1>(entree, taille);
    if (!l->initialiser(p, dictionnaire)) return std::unexpected(ErreurSz{ErreurSz::Genre::Memoire, {}, {}});
    return l;
}

ResultatSz<std::unique_ptr<Lecteur>> lecteur_lzma2(Lecteur& entree, std::uint32_t dictionnaire) {
    if (dictionnaire > memoire_max_codeur) return std::unexpected(ErreurSz{ErreurSz::Genre::Memoire, "dictionnaire", {}});
    auto l = std::make_unique<LecteurLzma2>(entree);
    if (!l->initialiser(dictionnaire)) return std::unexpected(ErreurSz{ErreurSz::Genre::Memoire, {}, {}});
    return l;
}

struct DecodeurLzma2Plat::Etat {
    Noyau n;
    const std::uint8_t* in;
    const std::uint8_t* fin;
    const std::uint8_t* fin_paquet = nullptr;
    EtatLzma2 lzma2;
    std::uint32_t reste = 0;
    bool lzma = false, tronque = false, termine = false;
};

DecodeurLzma2Plat::DecodeurLzma2Plat(const std::uint8_t* entree, std::size_t taille_entree, std::uint8_t* sortie,
                                     std::size_t capacite, std::uint32_t dictionnaire)
    : e_(std::make_unique<Etat>()) {
    e_->in = entree;
    e_->fin = entree + taille_entree;
    e_->n.fen = sortie;
    e_->n.cap = capacite;
    e_->n.dict = dictionnaire_effectif(dictionnaire);
}

DecodeurLzma2Plat::~DecodeurLzma2Plat() = default;

std::size_t DecodeurLzma2Plat::produits() const { return e_->n.pos; }

ResultatEs<bool> DecodeurLzma2Plat::avancer(std::size_t jusqua) {
    Etat& e = *e_;
    Noyau& n = e.n;
    jusqua = std::min(jusqua, n.cap);
    while (!e.termine) {
        if (e.reste == 0) {
            if (e.in >= e.fin) return std::unexpected(lzma_incomplet());
            const std::uint8_t c = *e.in;
            if (c == 0) {
                ++e.in;
                e.termine = true;
                break;
            }
            if (c >= 3 && c < 0x80) return std::unexpected(lzma_invalide());
            const std::size_t l = EtatLzma2::longueur(c);
            if (std::size_t(e.fin - e.in) < l) return std::unexpected(lzma_incomplet());
            auto m = e.lzma2.lire(e.in);
            if (!m) return std::unexpected(lzma_invalide());
            e.in += l;
            if (n.pos + m->sortie > n.cap) return std::unexpected(lzma_invalide());
            appliquer(n, *m);
            e.reste = m->sortie;
            e.lzma = m->lzma;
            if (e.lzma) {
                e.tronque = std::size_t(e.fin - e.in) < m->paquet;
                e.fin_paquet = e.tronque ? e.fin : e.in + m->paquet;
                if (e.fin_paquet - e.in < 5) return std::unexpected(e.tronque ? lzma_incomplet() : lzma_invalide());
                if (!n.debut_rc(e.in)) return std::unexpected(lzma_invalide());
            } else {
                const std::size_t k = std::min<std::size_t>(e.reste, e.fin - e.in);
                std::memcpy(n.fen + n.pos, e.in, k);
                e.in += k;
                n.pos += k;
                if (k) n.prec = n.fen[n.pos - 1];
                e.reste -= static_cast<std::uint32_t>(k);
                if (e.reste) return std::unexpected(lzma_incomplet());
            }
            continue;
        }
        if (n.pos >= jusqua) break;
        const std::size_t limite = std::min<std::size_t>(jusqua, n.pos + e.reste);
        const std::size_t avant = n.pos;
        const Issue i = n.decoder(e.in, e.fin_paquet, e.fin_paquet, limite);
        e.reste -= static_cast<std::uint32_t>(n.pos - avant);
        if (i == Issue::Entree) return std::unexpected(e.tronque ? lzma_incomplet() : lzma_invalide());
        if (i != Issue::Limite) return std::unexpected(lzma_invalide());
        if (e.reste == 0) {
            if (e.tronque) return std::unexpected(lzma_incomplet());
            if (n.attente || !n.fin_rc(e.in) || e.in != e.fin_paquet) return std::unexpected(lzma_invalide());
        }
    }
    return e.termine;
}

} // namespace zizuze::archives::sz
