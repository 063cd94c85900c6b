// PPMd variant H (order-n context model with SEE and binary contexts) as 7z uses it, with the
// 7z range decoder. The model lives in one block of memory addressed by 32-bit offsets, as
// the format's memory size parameter requires: allocation order decides when it restarts.
#include "archives_coeur/7z/codeurs.hpp"

#include <cstring>

namespace zizuze::archives::sz {
namespace {

constexpr unsigned kTop = 1u << 24;
constexpr unsigned INT_BITS = 7, PERIOD_BITS = 7, BIN_SCALE = 1u << (INT_BITS + PERIOD_BITS);
constexpr unsigned NUM_INDEXES = 4 + 4 + 4 + 26;
constexpr unsigned MAX_ORDER = 64, MAX_FREQ = 124, UNIT_SIZE = 12;
constexpr std::uint32_t MIN_MEM = 1u << 11, MAX_MEM = 0xFFFFFFFFu - 12 * 3;

constexpr std::uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
constexpr std::uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};

struct __attribute__((__may_alias__)) Etat {
    std::uint8_t symbole, freq;
    std::uint16_t succ_bas, succ_haut;
    std::uint32_t successeur() const { return succ_bas | (std::uint32_t(succ_haut) << 16); }
    void definir_successeur(std::uint32_t v) {
        succ_bas = static_cast<std::uint16_t>(v);
        succ_haut = static_cast<std::uint16_t>(v >> 16);
    }
};
static_assert(sizeof(Etat) == 6);

struct __attribute__((__may_alias__)) Contexte {
    std::uint16_t nb_stats, somme_freq;
    std::uint32_t stats, suffixe;
    Etat* un_etat() { return reinterpret_cast<Etat*>(&somme_freq); }
};
static_assert(sizeof(Contexte) == 12);

struct __attribute__((__may_alias__)) Noeud {
    std::uint16_t tampon, nu;
    std::uint32_t suivant, precedent;
};
static_assert(sizeof(Noeud) == 12);

struct See {
    std::uint16_t somme;
    std::uint8_t decalage, compte;
};

class Modele {
public:
    explicit Modele(std::uint32_t taille) : taille_(taille) {
        alignement_ = 4 - (taille & 3);
        memoire_.reset(new std::uint8_t[alignement_ + taille + UNIT_SIZE]);
        base_ = memoire_.get();
        unsigned i, k, m;
        for (i = 0, k = 0; i < NUM_INDEXES; i++) {
            unsigned pas = (i >= 12 ? 4 : (i >> 2) + 1);
            do {
                units2indx_[k++] = static_cast<std::uint8_t>(i);
            } while (--pas);
            indx2units_[i] = static_cast<std::uint8_t>(k);
        }
        ns2bsindx_[0] = 0 << 1;
        ns2bsindx_[1] = 1 << 1;
        std::memset(ns2bsindx_ + 2, 2 << 1, 9);
        std::memset(ns2bsindx_ + 11, 3 << 1, 256 - 11);
        for (i = 0; i < 3; i++) ns2indx_[i] = static_cast<std::uint8_t>(i);
        for (m = i, k = 1; i < 256; i++) {
            ns2indx_[i] = static_cast<std::uint8_t>(m);
            if (--k == 0) k = (++m) - 2;
        }
        std::memset(hb2flag_, 0, 0x40);
        std::memset(hb2flag_ + 0x40, 8, 0x100 - 0x40);
    }

    void initialiser(unsigned ordre) {
        ordre_max_ = ordre;
        redemarrer();
        see_neutre_.decalage = PERIOD_BITS;
        see_neutre_.somme = 0;
        see_neutre_.compte = 64;
    }

    // The next symbol, -1 for the end mark, -2 for damaged data.
    template <typename Rc> int decoder(Rc& rc) {
        signed char masque[256];
        if (min_ctx_->nb_stats != 1) {
            Etat* s = stats(min_ctx_);
            std::uint32_t compte, haut;
            if ((compte = rc.seuil(min_ctx_->somme_freq)) < (haut = s->freq)) {
                rc.decoder(0, s->freq);
                trouve_ = s;
                const std::uint8_t sym = s->symbole;
                maj1_0();
                return sym;
            }
            succes_prec_ = 0;
            unsigned i = min_ctx_->nb_stats - 1u;
            do {
                if ((haut += (++s)->freq) > compte) {
                    rc.decoder(haut - s->freq, s->freq);
                    trouve_ = s;
                    const std::uint8_t sym = s->symbole;
                    maj1();
                    return sym;
                }
            } while (--i);
            if (compte >= min_ctx_->somme_freq) return -2;
            hibits_ = hb2flag_[trouve_->symbole];
            rc.decoder(haut, min_ctx_->somme_freq - haut);
            std::memset(masque, -1, sizeof masque);
            masque[s->symbole] = 0;
            i = min_ctx_->nb_stats - 1u;
            do {
                masque[(--s)->symbole] = 0;
            } while (--i);
        } else {
            std::uint16_t* proba = binsumm();
            if (rc.bit(*proba, BIN_SCALE) == 0) {
                *proba = static_cast<std::uint16_t>(*proba + (1u << INT_BITS) - moyenne(*proba));
                trouve_ = min_ctx_->un_etat();
                const std::uint8_t sym = trouve_->symbole;
                maj_bin();
                return sym;
            }
            *proba = static_cast<std::uint16_t>(*proba - moyenne(*proba));
            init_esc_ = kExpEscape[*proba >> 10];
            std::memset(masque, -1, sizeof masque);
            masque[min_ctx_->un_etat()->symbole] = 0;
            succes_prec_ = 0;
        }
        for (;;) {
            Etat* ps[256];
            Etat* s;
            std::uint32_t somme, compte, haut;
            unsigned i, num, masques = min_ctx_->nb_stats;
            do {
                ordre_chute_++;
                if (!min_ctx_->suffixe) return -1;
                min_ctx_ = ctx(min_ctx_->suffixe);
            } while (min_ctx_->nb_stats == masques);
            if (min_ctx_->nb_stats < masques) return -2;
            haut = 0;
            s = stats(min_ctx_);
            i = 0;
            num = min_ctx_->nb_stats - masques;
            do {
                const int k = masque[s->symbole];
                haut += (s->freq & static_cast<unsigned>(k));
                ps[i] = s++;
                i -= static_cast<unsigned>(k);
            } while (i != num);
            See* see = frequence_echappement(masques, &somme);
            somme += haut;
            compte = rc.seuil(somme);
            if (compte < haut) {
                Etat** pps = ps;
                for (haut = 0; (haut += (*pps)->freq) <= compte; pps++) {
                }
                s = *pps;
                rc.decoder(haut - s->freq, s->freq);
                if (see->decalage < PERIOD_BITS && --see->compte == 0) {
                    see->somme = static_cast<std::uint16_t>(see->somme << 1);
                    see->compte = static_cast<std::uint8_t>(3 << see->decalage++);
                }
                trouve_ = s;
                const std::uint8_t sym = s->symbole;
                maj2();
                return sym;
            }
            if (compte >= somme) return -2;
            rc.decoder(haut, somme - haut);
            see->somme = static_cast<std::uint16_t>(see->somme + somme);
            do {
                masque[ps[--i]->symbole] = 0;
            } while (i != 0);
        }
    }

private:
    static unsigned moyenne(unsigned p) { return (p + (1u << (PERIOD_BITS - 2))) >> PERIOD_BITS; }

    std::uint32_t ref(const void* p) const { return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(p) - base_); }
    std::uint8_t* ptr(std::uint32_t r) const { return base_ + r; }
    Contexte* ctx(std::uint32_t r) const { return reinterpret_cast<Contexte*>(base_ + r); }
    Etat* stats(const Contexte* c) const { return reinterpret_cast<Etat*>(base_ + c->stats); }
    Noeud* noeud(std::uint32_t r) const { return reinterpret_cast<Noeud*>(base_ + r); }
    unsigned u2i(unsigned nu) const { return units2indx_[nu - 1]; }
    unsigned i2u(unsigned indx) const { return indx2units_[indx]; }
    static std::uint32_t u2b(unsigned nu) { return nu * UNIT_SIZE; }

    std::uint16_t* binsumm() {
        Etat* un = min_ctx_->un_etat();
        hibits_ = hb2flag_[trouve_->symbole];
        return &bin_summ_[un->freq - 1][succes_prec_ + ns2bsindx_[ctx(min_ctx_->suffixe)->nb_stats - 1] + hibits_ +
                                        2 * hb2flag_[un->symbole] + ((run_length_ >> 26) & 0x20)];
    }

    void inserer(void* n, unsigned indx) {
        std::memcpy(n, &libres_[indx], 4);
        libres_[indx] = ref(n);
    }
    void* retirer(unsigned indx) {
        std::uint8_t* n = ptr(libres_[indx]);
        std::memcpy(&libres_[indx], n, 4);
        return n;
    }
    void scinder(void* p, unsigned ancien, unsigned nouveau) {
        unsigned i, nu = i2u(ancien) - i2u(nouveau);
        std::uint8_t* q = static_cast<std::uint8_t*>(p) + u2b(i2u(nouveau));
        if (i2u(i = u2i(nu)) != nu) {
            unsigned k = i2u(--i);
            inserer(q + u2b(k), nu - k - 1);
        }
        inserer(q, i);
    }

    void recoller() {
        const std::uint32_t tete = alignement_ + taille_;
        std::uint32_t n = tete;
        colle_ = 255;
        for (unsigned i = 0; i < NUM_INDEXES; i++) {
            const auto nu = static_cast<std::uint16_t>(i2u(i));
            std::uint32_t suivant = libres_[i];
            libres_[i] = 0;
            while (suivant != 0) {
                Noeud* nd = noeud(suivant);
                std::uint32_t apres;
                std::memcpy(&apres, nd, 4);
                nd->suivant = n;
                noeud(n)->precedent = suivant;
                n = suivant;
                suivant = apres;
                nd->tampon = 0;
                nd->nu = nu;
            }
        }
        noeud(tete)->tampon = 1;
        noeud(tete)->suivant = n;
        noeud(n)->precedent = tete;
        if (lo_unit_ != hi_unit_) reinterpret_cast<Noeud*>(lo_unit_)->tampon = 1;
        while (n != tete) {
            Noeud* nd = noeud(n);
            std::uint32_t nu = nd->nu;
            for (;;) {
                Noeud* nd2 = noeud(n) + nu;
                nu += nd2->nu;
                if (nd2->tampon != 0 || nu >= 0x10000) break;
                noeud(nd2->precedent)->suivant = nd2->suivant;
                noeud(nd2->suivant)->precedent = nd2->precedent;
                nd->nu = static_cast<std::uint16_t>(nu);
            }
            n = nd->suivant;
        }
        for (n = noeud(tete)->suivant; n != tete;) {
            Noeud* nd = noeud(n);
            unsigned nu;
            const std::uint32_t suivant = nd->suivant;
            for (nu = nd->nu; nu > 128; nu -= 128, nd += 128) inserer(nd, NUM_INDEXES - 1);
            unsigned i;
            if (i2u(i = u2i(nu)) != nu) {
                unsigned k = i2u(--i);
                inserer(nd + k, nu - k - 1);
            }
            inserer(nd, i);
            n = suivant;
        }
    }

    void* allouer_rare(unsigned indx) {
        if (colle_ == 0) {
            recoller();
            if (libres_[indx] != 0) return retirer(indx);
        }
        unsigned i = indx;
        do {
            if (++i == NUM_INDEXES) {
                const std::uint32_t octets = u2b(i2u(indx));
                colle_--;
                return static_cast<std::uint32_t>(units_start_ - texte_) > octets ? (units_start_ -= octets) : nullptr;
            }
        } while (libres_[i] == 0);
        void* r = retirer(i);
        scinder(r, i, indx);
        return r;
    }
    void* allouer(unsigned indx) {
        if (libres_[indx] != 0) return retirer(indx);
        const std::uint32_t octets = u2b(i2u(indx));
        if (octets <= static_cast<std::uint32_t>(hi_unit_ - lo_unit_)) {
            void* r = lo_unit_;
            lo_unit_ += octets;
            return r;
        }
        return allouer_rare(indx);
    }
    void* retrecir(void* ancien, unsigned ancien_nu, unsigned nouveau_nu) {
        const unsigned i0 = u2i(ancien_nu), i1 = u2i(nouveau_nu);
        if (i0 == i1) return ancien;
        if (libres_[i1] != 0) {
            void* p = retirer(i1);
            std::memcpy(p, ancien, u2b(nouveau_nu));
            inserer(ancien, i0);
            return p;
        }
        scinder(ancien, i0, i1);
        return ancien;
    }

    void redemarrer() {
        std::memset(libres_, 0, sizeof libres_);
        texte_ = base_ + alignement_;
        hi_unit_ = texte_ + taille_;
        lo_unit_ = units_start_ = hi_unit_ - taille_ / 8 / UNIT_SIZE * 7 * UNIT_SIZE;
        colle_ = 0;
        ordre_chute_ = ordre_max_;
        run_length_ = init_rl_ = -static_cast<std::int32_t>(ordre_max_ < 12 ? ordre_max_ : 12) - 1;
        succes_prec_ = 0;
        hi_unit_ -= UNIT_SIZE;
        min_ctx_ = max_ctx_ = reinterpret_cast<Contexte*>(hi_unit_);
        min_ctx_->suffixe = 0;
        min_ctx_->nb_stats = 256;
        min_ctx_->somme_freq = 256 + 1;
        trouve_ = reinterpret_cast<Etat*>(lo_unit_);
        lo_unit_ += u2b(256 / 2);
        min_ctx_->stats = ref(trouve_);
        for (unsigned i = 0; i < 256; i++) {
            Etat* s = &trouve_[i];
            s->symbole = static_cast<std::uint8_t>(i);
            s->freq = 1;
            s->definir_successeur(0);
        }
        for (unsigned i = 0; i < 128; i++)
            for (unsigned k = 0; k < 8; k++) {
                std::uint16_t* dest = bin_summ_[i] + k;
                const auto val = static_cast<std::uint16_t>(BIN_SCALE - kInitBinEsc[k] / (i + 2));
                for (unsigned m = 0; m < 64; m += 8) dest[m] = val;
            }
        for (unsigned i = 0; i < 25; i++)
            for (unsigned k = 0; k < 16; k++) {
                See* s = &see_[i][k];
                s->decalage = PERIOD_BITS - 4;
                s->somme = static_cast<std::uint16_t>((5 * i + 10) << s->decalage);
                s->compte = 4;
            }
    }

    Contexte* creer_successeurs(bool sauter) {
        Etat etat_haut;
        Contexte* c = min_ctx_;
        const std::uint32_t branche = trouve_->successeur();
        Etat* ps[MAX_ORDER];
        unsigned nps = 0;
        if (!sauter) ps[nps++] = trouve_;
        while (c->suffixe) {
            Etat* s;
            c = ctx(c->suffixe);
            if (c->nb_stats != 1) {
                for (s = stats(c); s->symbole != trouve_->symbole; s++) {
                }
            } else {
                s = c->un_etat();
            }
            const std::uint32_t succ = s->successeur();
            if (succ != branche) {
                c = ctx(succ);
                if (nps == 0) return c;
                break;
            }
            if (nps >= MAX_ORDER) return nullptr;
            ps[nps++] = s;
        }
        etat_haut.symbole = *ptr(branche);
        etat_haut.definir_successeur(branche + 1);
        if (c->nb_stats == 1) {
            etat_haut.freq = c->un_etat()->freq;
        } else {
            Etat* s;
            for (s = stats(c); s->symbole != etat_haut.symbole; s++) {
            }
            const std::uint32_t cf = s->freq - 1u;
            const std::uint32_t s0 = c->somme_freq - c->nb_stats - cf;
            etat_haut.freq = static_cast<std::uint8_t>(
                1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
        }
        do {
            Contexte* c1;
            if (hi_unit_ != lo_unit_) {
                c1 = reinterpret_cast<Contexte*>(hi_unit_ -= UNIT_SIZE);
            } else if (libres_[0] != 0) {
                c1 = static_cast<Contexte*>(retirer(0));
            } else {
                c1 = static_cast<Contexte*>(allouer_rare(0));
                if (!c1) return nullptr;
            }
            c1->nb_stats = 1;
            *c1->un_etat() = etat_haut;
            c1->suffixe = ref(c);
            ps[--nps]->definir_successeur(ref(c1));
            c = c1;
        } while (nps != 0);
        return c;
    }

    void mettre_a_jour() {
        std::uint32_t successeur, f_succ = trouve_->successeur();
        Contexte* c;
        unsigned s0, ns;
        if (trouve_->freq < MAX_FREQ / 4 && min_ctx_->suffixe != 0) {
            c = ctx(min_ctx_->suffixe);
            if (c->nb_stats == 1) {
                Etat* s = c->un_etat();
                if (s->freq < 32) s->freq++;
            } else {
                Etat* s = stats(c);
                if (s->symbole != trouve_->symbole) {
                    do {
                        s++;
                    } while (s->symbole != trouve_->symbole);
                    if (s[0].freq >= s[-1].freq) {
                        std::swap(s[0], s[-1]);
                        s--;
                    }
                }
                if (s->freq < MAX_FREQ - 9) {
                    s->freq = static_cast<std::uint8_t>(s->freq + 2);
                    c->somme_freq = static_cast<std::uint16_t>(c->somme_freq + 2);
                }
            }
        }
        if (ordre_chute_ == 0) {
            min_ctx_ = max_ctx_ = creer_successeurs(true);
            if (!min_ctx_) {
                redemarrer();
                return;
            }
            trouve_->definir_successeur(ref(min_ctx_));
            return;
        }
        *texte_++ = trouve_->symbole;
        successeur = ref(texte_);
        if (texte_ >= units_start_) {
            redemarrer();
            return;
        }
        if (f_succ) {
            if (f_succ <= successeur) {
                Contexte* cs = creer_successeurs(false);
                if (!cs) {
                    redemarrer();
                    return;
                }
                f_succ = ref(cs);
            }
            if (--ordre_chute_ == 0) {
                successeur = f_succ;
                texte_ -= (max_ctx_ != min_ctx_);
            }
        } else {
            trouve_->definir_successeur(successeur);
            f_succ = ref(min_ctx_);
        }
        s0 = min_ctx_->somme_freq - (ns = min_ctx_->nb_stats) - (trouve_->freq - 1u);
        for (c = max_ctx_; c != min_ctx_; c = ctx(c->suffixe)) {
            unsigned ns1;
            std::uint32_t cf, sf;
            if ((ns1 = c->nb_stats) != 1) {
                if ((ns1 & 1) == 0) {
                    const unsigned ancien = ns1 >> 1;
                    const unsigned i = u2i(ancien);
                    if (i != u2i(ancien + 1)) {
                        void* p = allouer(i + 1);
                        if (!p) {
                            redemarrer();
                            return;
                        }
                        void* vieux = stats(c);
                        std::memcpy(p, vieux, u2b(ancien));
                        inserer(vieux, i);
                        c->stats = ref(p);
                    }
                }
                c->somme_freq = static_cast<std::uint16_t>(c->somme_freq + (2 * ns1 < ns) +
                                                           2 * ((4 * ns1 <= ns) & (c->somme_freq <= 8 * ns1)));
            } else {
                Etat* s = static_cast<Etat*>(allouer(0));
                if (!s) {
                    redemarrer();
                    return;
                }
                *s = *c->un_etat();
                c->stats = ref(s);
                if (s->freq < MAX_FREQ / 4 - 1)
                    s->freq = static_cast<std::uint8_t>(s->freq << 1);
                else
                    s->freq = MAX_FREQ - 4;
                c->somme_freq = static_cast<std::uint16_t>(s->freq + init_esc_ + (ns > 3));
            }
            cf = 2 * static_cast<std::uint32_t>(trouve_->freq) * (c->somme_freq + 6u);
            sf = static_cast<std::uint32_t>(s0) + c->somme_freq;
            if (cf < 6 * sf) {
                cf = 1 + (cf > sf) + (cf >= 4 * sf);
                c->somme_freq = static_cast<std::uint16_t>(c->somme_freq + 3);
            } else {
                cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
                c->somme_freq = static_cast<std::uint16_t>(c->somme_freq + cf);
            }
            Etat* s = stats(c) + ns1;
            s->definir_successeur(successeur);
            s->symbole = trouve_->symbole;
            s->freq = static_cast<std::uint8_t>(cf);
            c->nb_stats = static_cast<std::uint16_t>(ns1 + 1);
        }
        max_ctx_ = min_ctx_ = ctx(f_succ);
    }

    void reechelonner() {
        unsigned i, ajout, somme, esc;
        Etat* st = stats(min_ctx_);
        Etat* s = trouve_;
        {
            Etat tmp = *s;
            for (; s != st; s--) s[0] = s[-1];
            *s = tmp;
        }
        esc = min_ctx_->somme_freq - s->freq;
        s->freq = static_cast<std::uint8_t>(s->freq + 4);
        ajout = (ordre_chute_ != 0);
        s->freq = static_cast<std::uint8_t>((s->freq + ajout) >> 1);
        somme = s->freq;
        i = min_ctx_->nb_stats - 1u;
        do {
            esc -= (++s)->freq;
            s->freq = static_cast<std::uint8_t>((s->freq + ajout) >> 1);
            somme += s->freq;
            if (s[0].freq > s[-1].freq) {
                Etat* s1 = s;
                Etat tmp = *s1;
                do {
                    s1[0] = s1[-1];
                } while (--s1 != st && tmp.freq > s1[-1].freq);
                *s1 = tmp;
            }
        } while (--i);
        if (s->freq == 0) {
            const unsigned nb = min_ctx_->nb_stats;
            do {
                i++;
            } while ((--s)->freq == 0);
            esc += i;
            min_ctx_->nb_stats = static_cast<std::uint16_t>(min_ctx_->nb_stats - i);
            if (min_ctx_->nb_stats == 1) {
                Etat tmp = *st;
                do {
                    tmp.freq = static_cast<std::uint8_t>(tmp.freq - (tmp.freq >> 1));
                    esc >>= 1;
                } while (esc > 1);
                inserer(st, u2i((nb + 1) >> 1));
                *(trouve_ = min_ctx_->un_etat()) = tmp;
                return;
            }
            const unsigned n0 = (nb + 1) >> 1, n1 = (min_ctx_->nb_stats + 1u) >> 1;
            if (n0 != n1) min_ctx_->stats = ref(retrecir(st, n0, n1));
        }
        min_ctx_->somme_freq = static_cast<std::uint16_t>(somme + esc - (esc >> 1));
        trouve_ = stats(min_ctx_);
    }

    See* frequence_echappement(unsigned masques, std::uint32_t* esc) {
        See* see;
        const unsigned non_masques = min_ctx_->nb_stats - masques;
        if (min_ctx_->nb_stats != 256) {
            see = see_[ns2indx_[non_masques - 1]] +
                  (non_masques < static_cast<unsigned>(ctx(min_ctx_->suffixe)->nb_stats) - min_ctx_->nb_stats) +
                  2 * (min_ctx_->somme_freq < 11u * min_ctx_->nb_stats) + 4 * (masques > non_masques) + hibits_;
            const unsigned r = see->somme >> see->decalage;
            see->somme = static_cast<std::uint16_t>(see->somme - r);
            *esc = r + (r == 0);
        } else {
            see = &see_neutre_;
            *esc = 1;
        }
        return see;
    }

    void contexte_suivant() {
        Contexte* c = ctx(trouve_->successeur());
        if (ordre_chute_ == 0 && reinterpret_cast<std::uint8_t*>(c) > texte_)
            min_ctx_ = max_ctx_ = c;
        else
            mettre_a_jour();
    }
    void maj1() {
        Etat* s = trouve_;
        s->freq = static_cast<std::uint8_t>(s->freq + 4);
        min_ctx_->somme_freq = static_cast<std::uint16_t>(min_ctx_->somme_freq + 4);
        if (s[0].freq > s[-1].freq) {
            std::swap(s[0], s[-1]);
            trouve_ = --s;
            if (s->freq > MAX_FREQ) reechelonner();
        }
        contexte_suivant();
    }
    void maj1_0() {
        succes_prec_ = (2u * trouve_->freq > min_ctx_->somme_freq);
        run_length_ += static_cast<std::int32_t>(succes_prec_);
        min_ctx_->somme_freq = static_cast<std::uint16_t>(min_ctx_->somme_freq + 4);
        if ((trouve_->freq = static_cast<std::uint8_t>(trouve_->freq + 4)) > MAX_FREQ) reechelonner();
        contexte_suivant();
    }
    void maj_bin() {
        trouve_->freq = static_cast<std::uint8_t>(trouve_->freq + (trouve_->freq < 128 ? 1 : 0));
        succes_prec_ = 1;
        run_length_++;
        contexte_suivant();
    }
    void maj2() {
        Etat* s = trouve_;
        s->freq = static_cast<std::uint8_t>(s->freq + 4);
        min_ctx_->somme_freq = static_cast<std::uint16_t>(min_ctx_->somme_freq + 4);
        if (s->freq > MAX_FREQ) reechelonner();
        run_length_ = init_rl_;
        mettre_a_jour();
    }

    std::uint32_t taille_, alignement_ = 0;
    std::unique_ptr<std::uint8_t[]> memoire_;
    std::uint8_t* base_;
    Contexte *min_ctx_ = nullptr, *max_ctx_ = nullptr;
    Etat* trouve_ = nullptr;
    unsigned ordre_chute_ = 0, init_esc_ = 0, succes_prec_ = 0, ordre_max_ = 0, hibits_ = 0;
    std::int32_t run_length_ = 0, init_rl_ = 0;
    std::uint32_t colle_ = 0;
    std::uint8_t *lo_unit_ = nullptr, *hi_unit_ = nullptr, *texte_ = nullptr, *units_start_ = nullptr;
    std::uint8_t indx2units_[NUM_INDEXES];
    std::uint8_t units2indx_[128];
    std::uint32_t libres_[NUM_INDEXES];
    std::uint8_t ns2indx_[256], ns2bsindx_[256], hb2flag_[256];
    See see_neutre_{}, see_[25][16];
    std::uint16_t bin_summ_[128][64];
};

// The 7z range decoder of PPMd.
class DecodeurIntervalle {
public:
    explicit DecodeurIntervalle(Lecteur& entree) : entree_(entree), tampon_(1 << 16) {}

    ResultatEs<bool> initialiser() {
        code_ = 0;
        intervalle_ = 0xFFFFFFFF;
        auto b = octet_verifie();
        if (!b) return std::unexpected(b.error());
        if (*b != 0) return false;
        for (int i = 0; i < 4; i++) {
            auto c = octet_verifie();
            if (!c) return std::unexpected(c.error());
            code_ = (code_ << 8) | *c;
        }
        return code_ < 0xFFFFFFFF;
    }
    std::uint32_t seuil(std::uint32_t total) { return code_ / (intervalle_ /= total); }
    void decoder(std::uint32_t debut, std::uint32_t taille) {
        code_ -= debut * intervalle_;
        intervalle_ *= taille;
        normaliser();
    }
    std::uint32_t bit(std::uint32_t taille0, std::uint32_t total) {
        const std::uint32_t borne = (intervalle_ / total) * taille0;
        std::uint32_t s;
        if (code_ < borne) {
            s = 0;
            intervalle_ = borne;
        } else {
            s = 1;
            code_ -= borne;
            intervalle_ -= borne;
        }
        normaliser();
        return s;
    }
    // Reading past the input's end gives zeros; the caller fails the stream after it.
    std::optional<ErreurEs> erreur;
    unsigned au_dela = 0;

private:
    void normaliser() {
        if (intervalle_ < kTop) {
            code_ = (code_ << 8) | octet();
            intervalle_ <<= 8;
            if (intervalle_ < kTop) {
                code_ = (code_ << 8) | octet();
                intervalle_ <<= 8;
            }
        }
    }
    std::uint32_t octet() {
        if (d_ == f_) {
            if (erreur || fin_) {
                ++au_dela;
                return 0;
            }
            auto n = entree_.lire(tampon_);
            if (!n) {
                erreur = n.error();
                return 0;
            }
            if (*n == 0) {
                fin_ = true;
                ++au_dela;
                return 0;
            }
            d_ = 0;
            f_ = *n;
        }
        return tampon_[d_++];
    }
    ResultatEs<std::uint32_t> octet_verifie() {
        const std::uint32_t b = octet();
        if (erreur) return std::unexpected(*erreur);
        return b;
    }

    Lecteur& entree_;
    std::vector<std::uint8_t> tampon_;
    std::size_t d_ = 0, f_ = 0;
    bool fin_ = false;
    std::uint32_t code_ = 0, intervalle_ = 0;
};

class LecteurPpmd final : public Lecteur {
public:
    LecteurPpmd(Lecteur& entree, unsigned ordre, std::uint32_t memoire, std::uint64_t taille)
        : rc_(entree), modele_(memoire), ordre_(ordre), reste_(taille) {}

    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (reste_ == 0 || t.empty()) return 0;
        if (!pret_) {
            auto ok = rc_.initialiser();
            if (!ok) return std::unexpected(ok.error());
            if (!*ok) return std::unexpected(vers_es(ErreurSz::autre("données ppmd invalides")));
            modele_.initialiser(ordre_);
            pret_ = true;
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(t.size(), reste_));
        for (std::size_t i = 0; i < n; ++i) {
            const int s = modele_.decoder(rc_);
            if (rc_.erreur) return std::unexpected(*rc_.erreur);
            if (s < 0 || rc_.au_dela > 4) return std::unexpected(vers_es(ErreurSz::autre(
                rc_.au_dela > 4 ? "données ppmd incomplètes (eof)" : "données ppmd invalides")));
            t[i] = static_cast<std::uint8_t>(s);
        }
        reste_ -= n;
        return n;
    }

private:
    DecodeurIntervalle rc_;
    Modele modele_;
    unsigned ordre_;
    std::uint64_t reste_;
    bool pret_ = false;
};

} // namespace

ResultatSz<std::unique_ptr<Lecteur>> lecteur_ppmd(Lecteur& entree, std::span<const std::uint8_t> p, std::uint64_t taille) {
    if (p.size() != 5) return std::unexpected(ErreurSz::autre("propriétés ppmd invalides"));
    const unsigned ordre = p[0];
    const std::uint32_t memoire = std::uint32_t(p[1]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]) << 16 |
                                  std::uint32_t(p[4]) << 24;
    if (ordre < 2 || ordre > MAX_ORDER || memoire < MIN_MEM || memoire > MAX_MEM)
        return std::unexpected(ErreurSz{ErreurSz::Genre::Methode, "ppmd : paramètres non pris en charge", {}});
    if (memoire > memoire_max_codeur) return std::unexpected(ErreurSz{ErreurSz::Genre::Memoire, "ppmd", {}});
    return std::make_unique<LecteurPpmd>(entree, ordre, memoire, taille);
}

} // namespace zizuze::archives::sz
