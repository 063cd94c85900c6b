// The engine's own LZMA / LZMA2 decoder against liblzma: streams from liblzma's encoders
// decode to the same bytes whatever the input pieces, hand-built LZMA2 chunk sequences
// decode like liblzma decodes them, and damaged streams fail cleanly where liblzma fails.
#include "archives_coeur/compression/lzma_decodeur.hpp"

#include <gtest/gtest.h>
#include <lzma.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace zizuze::archives::test::lzma_natif {
namespace {

using Octets = std::vector<std::uint8_t>;

// Reads a buffer by pieces of at most `pas` bytes, to cross every refill boundary.
class LecteurMorcele final : public Lecteur {
public:
    LecteurMorcele(const Octets& o, std::size_t pas) : o_(o), pas_(pas) {}
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        const std::size_t k = std::min({t.size(), pas_, o_.size() - lus_});
        if (k) std::memcpy(t.data(), o_.data() + lus_, k);
        lus_ += k;
        return k;
    }

private:
    const Octets& o_;
    std::size_t pas_, lus_ = 0;
};

struct Issue {
    bool ok = false;
    Octets sortie;
    std::string erreur;
};

Issue tout_lire(Lecteur& l) {
    Issue r;
    std::uint8_t t[50000];
    for (;;) {
        auto n = l.lire(t);
        if (!n) {
            r.erreur = sz::ErreurSz::depuis_es(n.error()).texte();
            return r;
        }
        if (*n == 0) break;
        r.sortie.insert(r.sortie.end(), t, t + *n);
    }
    r.ok = true;
    return r;
}

enum class Genre { Lzma1, Lzma1Taille, Lzma2 };

struct Reglage {
    unsigned lc = 3, lp = 0, pb = 2;
    std::uint32_t dict = 1 << 20;
};

lzma_options_lzma options(const Reglage& r) {
    lzma_options_lzma o{};
    lzma_lzma_preset(&o, 6);
    o.lc = r.lc;
    o.lp = r.lp;
    o.pb = r.pb;
    o.dict_size = r.dict;
    return o;
}

Octets encoder(Genre g, const Octets& donnees, const Reglage& r, const Octets& prereglage = {}) {
    lzma_options_lzma o = options(r);
    if (!prereglage.empty()) {
        o.preset_dict = prereglage.data();
        o.preset_dict_size = static_cast<std::uint32_t>(prereglage.size());
    }
    lzma_filter f[2] = {{g == Genre::Lzma2 ? LZMA_FILTER_LZMA2 : LZMA_FILTER_LZMA1, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_encoder(&s, f), LZMA_OK);
    Octets sortie(donnees.size() + donnees.size() / 2 + 1024);
    s.next_in = donnees.data();
    s.avail_in = donnees.size();
    s.next_out = sortie.data();
    s.avail_out = sortie.size();
    EXPECT_EQ(lzma_code(&s, LZMA_FINISH), LZMA_STREAM_END);
    sortie.resize(sortie.size() - s.avail_out);
    lzma_end(&s);
    return sortie;
}

// liblzma's decoding of the same stream, as the engine used it so far.
Issue reference(Genre g, const Octets& flux, const Reglage& r, std::uint64_t taille) {
    lzma_options_lzma o{};
    o.lc = r.lc;
    o.lp = r.lp;
    o.pb = r.pb;
    o.dict_size = std::max<std::uint32_t>(r.dict, 4096);
    lzma_filter f[2] = {{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (g == Genre::Lzma1) f[0].id = LZMA_FILTER_LZMA1;
    if (g == Genre::Lzma1Taille) {
        f[0].id = LZMA_FILTER_LZMA1EXT;
        o.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        o.ext_size_low = static_cast<std::uint32_t>(taille);
        o.ext_size_high = static_cast<std::uint32_t>(taille >> 32);
    }
    lzma_stream s = LZMA_STREAM_INIT;
    Issue i;
    if (lzma_raw_decoder(&s, f) != LZMA_OK) return i;
    i.sortie.resize(taille + 65536);
    s.next_in = flux.data();
    s.avail_in = flux.size();
    s.next_out = i.sortie.data();
    s.avail_out = i.sortie.size();
    const lzma_ret ret = lzma_code(&s, LZMA_FINISH);
    i.sortie.resize(i.sortie.size() - s.avail_out);
    i.ok = ret == LZMA_STREAM_END;
    lzma_end(&s);
    return i;
}

Issue notre(Genre g, const Octets& flux, const Reglage& r, std::uint64_t taille, std::size_t pas = 1 << 20) {
    LecteurMorcele m(flux, pas);
    auto l = g == Genre::Lzma2 ? sz::lecteur_lzma2(m, r.dict)
                               : sz::lecteur_lzma1(m, {r.lc, r.lp, r.pb}, r.dict,
                                                   g == Genre::Lzma1Taille ? std::optional<std::uint64_t>(taille) : std::nullopt);
    if (!l) {
        Issue i;
        i.erreur = l.error().texte();
        return i;
    }
    return tout_lire(**l);
}

// The flat decoder of the block path, on the whole stream at once.
Issue notre_plat(const Octets& flux, std::uint32_t dict, std::size_t capacite) {
    Octets entree(flux);
    entree.resize(flux.size() + sz::marge_lzma);
    Octets sortie(capacite + sz::marge_lzma);
    sz::DecodeurLzma2Plat d(entree.data(), flux.size(), sortie.data(), capacite, dict);
    Issue i;
    std::size_t fait = 0;
    for (;;) {
        auto r = d.avancer(fait + 100000);  // by steps, as the block threads hand them over
        if (!r) {
            i.erreur = sz::ErreurSz::depuis_es(r.error()).texte();
            break;
        }
        fait = d.produits();
        if (*r) {
            i.ok = true;
            break;
        }
    }
    i.sortie.assign(sortie.begin(), sortie.begin() + static_cast<std::ptrdiff_t>(d.produits()));
    return i;
}

Octets texte(std::size_t n, unsigned graine) {
    static const char* mots[] = {"la ", "maison ", "du ", "bout ", "de ", "la ", "rue ", "est ", "bleue ", "et ", "grande ", "\n"};
    std::mt19937 g(graine);
    Octets o;
    while (o.size() < n) {
        const char* m = mots[g() % std::size(mots)];
        o.insert(o.end(), m, m + std::strlen(m));
    }
    o.resize(n);
    return o;
}

Octets aleatoire(std::size_t n, unsigned graine) {
    std::mt19937 g(graine);
    Octets o(n);
    for (auto& c : o) c = static_cast<std::uint8_t>(g());
    return o;
}

Octets melange(std::size_t n) {
    Octets o;
    for (unsigned i = 0; o.size() < n; ++i) {
        Octets p = i % 3 == 0 ? aleatoire(3000 + i * 17, i) : i % 3 == 1 ? texte(7000, i) : Octets(5000, std::uint8_t(i));
        o.insert(o.end(), p.begin(), p.end());
    }
    o.resize(n);
    return o;
}

// Repeats of every short period, each after a few random bytes: matches at distances 1 to
// 40, most of them overlapping their own output.
Octets periodes() {
    Octets o;
    for (unsigned p = 1; p <= 40; ++p) {
        const Octets motif = aleatoire(p, p + 100);
        const Octets bruit = aleatoire(5 + p % 7, p + 200);
        o.insert(o.end(), bruit.begin(), bruit.end());
        for (unsigned i = 0; i < 3000; ++i) o.push_back(motif[i % p]);
    }
    return o;
}

struct Cas {
    const char* nom;
    Octets donnees;
    Reglage reglage;
};

std::vector<Cas> cas() {
    return {
        {"vide", {}, {}},
        {"un_octet", {'x'}, {}},
        {"suite", Octets(300000, 'a'), {}},
        {"texte", texte(200000, 1), {}},
        {"aleatoire", aleatoire(150000, 2), {}},
        {"melange", melange(400000), {}},
        {"periodes", periodes(), {}},
        {"periodes_4k", periodes(), {3, 0, 2, 4096}},
        // The window wraps many times over a 4 KiB dictionary.
        {"fenetre_4k", melange(300000), {3, 0, 2, 4096}},
        {"texte_4k", texte(100000, 3), {0, 4, 4, 4096}},
        {"lc4_lp0_pb0", melange(200000), {4, 0, 0, 1 << 16}},
        {"lc0_lp0_pb0", texte(100000, 4), {0, 0, 0, 1 << 16}},
        {"lc1_lp3_pb1", melange(200000), {1, 3, 1, 1 << 16}},
        {"lc2_lp2_pb4", melange(150000), {2, 2, 4, 10000}},
        // Beyond one LZMA2 chunk (2 MiB of output), and past the 1 MiB window twice.
        {"grand", melange((2 << 20) + (1 << 18)), {3, 0, 2, 1 << 20}},
    };
}

TEST(Lzma, DecodeCommeLiblzmaCeQueSesEncodeursProduisent) {
    for (const Cas& c : cas()) {
        SCOPED_TRACE(c.nom);
        // LZMA1 with its end marker, read without and with the size.
        const Octets l1 = encoder(Genre::Lzma1, c.donnees, c.reglage);
        for (Genre g : {Genre::Lzma1, Genre::Lzma1Taille}) {
            for (std::size_t pas : {std::size_t(1) << 20, std::size_t(1000), std::size_t(1)}) {
                if (pas == 1 && c.donnees.size() > 300000) continue;
                SCOPED_TRACE(pas);
                const Issue n = notre(g, l1, c.reglage, c.donnees.size(), pas);
                EXPECT_TRUE(n.ok) << n.erreur;
                EXPECT_TRUE(n.sortie == c.donnees);
            }
        }
        const Octets l2 = encoder(Genre::Lzma2, c.donnees, c.reglage);
        for (std::size_t pas : {std::size_t(1) << 20, std::size_t(777)}) {
            const Issue n = notre(Genre::Lzma2, l2, c.reglage, c.donnees.size(), pas);
            EXPECT_TRUE(n.ok) << n.erreur;
            EXPECT_TRUE(n.sortie == c.donnees);
        }
        const Issue p = notre_plat(l2, c.reglage.dict, c.donnees.size());
        EXPECT_TRUE(p.ok) << p.erreur;
        EXPECT_TRUE(p.sortie == c.donnees);
        // LZMA1 without end marker and with a known size: the data of a lone LZMA2 chunk.
        if (l2.size() > 6 && l2[0] == 0xE0 && c.donnees.size() <= (2u << 20)) {
            const std::size_t paquet = (std::size_t(l2[3]) << 8 | l2[4]) + 1;
            if (6 + paquet + 1 == l2.size()) {
                const Octets brut(l2.begin() + 6, l2.begin() + 6 + static_cast<std::ptrdiff_t>(paquet));
                const Issue n = notre(Genre::Lzma1Taille, brut, c.reglage, c.donnees.size(), 333);
                EXPECT_TRUE(n.ok) << n.erreur;
                EXPECT_TRUE(n.sortie == c.donnees);
            }
        }
    }
}

// An LZMA2 stream of liblzma without its end mark, and the data it holds.
Octets sans_fin(const Octets& flux) { return Octets(flux.begin(), flux.end() - 1); }

Octets joindre(std::initializer_list<Octets> l) {
    Octets o;
    for (const auto& p : l) o.insert(o.end(), p.begin(), p.end());
    return o;
}

Octets brut_lzma2(const Octets& d, bool remise) {
    Octets o;
    for (std::size_t i = 0; i < d.size(); i += 65536) {
        const std::size_t k = std::min<std::size_t>(65536, d.size() - i);
        o.push_back(remise && i == 0 ? 1 : 2);
        o.push_back(static_cast<std::uint8_t>((k - 1) >> 8));
        o.push_back(static_cast<std::uint8_t>(k - 1));
        o.insert(o.end(), d.begin() + static_cast<std::ptrdiff_t>(i), d.begin() + static_cast<std::ptrdiff_t>(i + k));
    }
    return o;
}

TEST(Lzma, SuitesDeChunksLzma2FaitesALaMain) {
    const Reglage r{3, 0, 2, 1 << 16};
    const Reglage r2{1, 2, 0, 1 << 16};
    const Octets a = texte(30000, 5), c = melange(70000);
    // Ends with a zero byte at a multiple of 16: a chunk with new properties but no
    // dictionary reset then starts where an encoder with an empty window starts.
    Octets b = aleatoire(100000 - 30000 - 1, 6);
    b.push_back(0);
    const Octets ca = encoder(Genre::Lzma2, c, r2);
    Octets props_sans_remise = sans_fin(ca);
    ASSERT_EQ(props_sans_remise[0] & 0xE0, 0xE0);
    props_sans_remise[0] = static_cast<std::uint8_t>(0xC0 | (props_sans_remise[0] & 0x1F));

    struct Suite {
        const char* nom;
        Octets flux;
        Octets attendu;
    };
    const std::vector<Suite> suites = {
        {"brut_seul", joindre({brut_lzma2(a, true), {0}}), a},
        {"brut_puis_lzma_avec_remise", joindre({brut_lzma2(b, true), sans_fin(encoder(Genre::Lzma2, a, r)), {0}}), joindre({b, a})},
        {"lzma_brut_lzma", joindre({sans_fin(encoder(Genre::Lzma2, a, r)), brut_lzma2(b, false), props_sans_remise, {0}}),
         joindre({a, b, c})},
        {"remises_du_dictionnaire", joindre({sans_fin(encoder(Genre::Lzma2, a, r)), sans_fin(ca), brut_lzma2(b, true),
                                             sans_fin(encoder(Genre::Lzma2, c, r)), {0}}),
         joindre({a, c, b, c})},
    };
    for (const auto& s : suites) {
        SCOPED_TRACE(s.nom);
        const Issue ref = reference(Genre::Lzma2, s.flux, r, s.attendu.size());
        ASSERT_TRUE(ref.ok);
        ASSERT_TRUE(ref.sortie == s.attendu);
        for (std::size_t pas : {std::size_t(1) << 20, std::size_t(5)}) {
            for (std::uint32_t dict : {std::uint32_t(1) << 16, std::uint32_t(1) << 20}) {
                const Issue n = notre(Genre::Lzma2, s.flux, {3, 0, 2, dict}, s.attendu.size(), pas);
                EXPECT_TRUE(n.ok) << n.erreur;
                EXPECT_TRUE(n.sortie == s.attendu);
            }
        }
        const Issue p = notre_plat(s.flux, 1 << 16, s.attendu.size());
        EXPECT_TRUE(p.ok) << p.erreur;
        EXPECT_TRUE(p.sortie == s.attendu);
    }
}

// Our decoder fails exactly where liblzma fails, and only says what liblzma says.
void comme_liblzma(Genre g, const Octets& flux, const Reglage& r, std::uint64_t taille) {
    const Issue ref = reference(g, flux, r, taille);
    for (std::size_t pas : {std::size_t(1) << 20, std::size_t(3)}) {
        const Issue n = notre(g, flux, r, taille, pas);
        EXPECT_EQ(n.ok, ref.ok) << n.erreur;
        if (ref.ok && n.ok) {
            EXPECT_TRUE(n.sortie == ref.sortie);
        }
        if (!n.ok) {
            EXPECT_FALSE(n.erreur.empty());
            // Bytes handed out before the failure are liblzma's bytes.
            EXPECT_LE(n.sortie.size(), taille);
            const std::size_t k = std::min(n.sortie.size(), ref.sortie.size());
            EXPECT_TRUE(std::equal(n.sortie.begin(), n.sortie.begin() + static_cast<std::ptrdiff_t>(k), ref.sortie.begin()));
        }
    }
    if (g == Genre::Lzma2) {
        const Issue p = notre_plat(flux, r.dict, taille + 100);
        EXPECT_EQ(p.ok, ref.ok) << p.erreur;
        if (ref.ok && p.ok) {
            EXPECT_TRUE(p.sortie == ref.sortie);
        }
    }
}

TEST(Lzma, FluxCoupesEchouentProprementATouteCoupure) {
    const Reglage r{3, 0, 2, 1 << 16};
    const Octets d = melange(3000);
    for (Genre g : {Genre::Lzma1, Genre::Lzma1Taille, Genre::Lzma2}) {
        const Octets flux = encoder(g == Genre::Lzma2 ? Genre::Lzma2 : Genre::Lzma1, d, r);
        for (std::size_t coupe = 0; coupe < flux.size(); ++coupe) {
            SCOPED_TRACE(testing::Message() << int(g) << " coupé à " << coupe);
            const Octets f(flux.begin(), flux.begin() + static_cast<std::ptrdiff_t>(coupe));
            comme_liblzma(g, f, r, d.size());
            if (g != Genre::Lzma1Taille) {
                EXPECT_FALSE(notre(g, f, r, d.size()).ok);
            }
        }
    }
}

TEST(Lzma, FluxHostilesEchouentProprement) {
    const Reglage r{3, 0, 2, 1 << 16};
    const Octets d = texte(5000, 9);
    const Octets l2 = encoder(Genre::Lzma2, d, r);
    const Octets l1 = encoder(Genre::Lzma1, d, r);

    struct Hostile {
        const char* nom;
        Genre genre;
        Octets flux;
        Reglage reglage;
    };
    auto modifie = [](Octets o, std::size_t i, std::uint8_t v) {
        o.at(i) = v;
        return o;
    };
    // A match into a preset dictionary the decoder does not have: a distance beyond
    // everything written.
    const Octets prefixe = texte(2000, 10);
    const Octets au_dela = encoder(Genre::Lzma1, prefixe, r, prefixe);
    const Octets au_dela2 = encoder(Genre::Lzma2, prefixe, r, prefixe);
    // Matches 40 000 bytes back, read with a 4 KiB dictionary.
    const Octets loin_d = joindre({aleatoire(40000, 11), aleatoire(40000, 11)});
    const Octets loin = encoder(Genre::Lzma1, loin_d, r);

    const std::vector<Hostile> cas = {
        {"distance_avant_le_debut_lzma1", Genre::Lzma1, au_dela, r},
        {"distance_avant_le_debut_lzma2", Genre::Lzma2, au_dela2, r},
        {"distance_au_dela_du_dictionnaire", Genre::Lzma1, loin, {3, 0, 2, 4096}},
        {"premier_chunk_sans_remise", Genre::Lzma2, modifie(l2, 0, static_cast<std::uint8_t>(0xC0 | (l2[0] & 0x1F))), r},
        {"premier_chunk_brut_sans_remise", Genre::Lzma2, Octets{2, 0, 0, 'x', 0}, r},
        {"chunk_sans_proprietes", Genre::Lzma2, joindre({brut_lzma2({'a'}, true), modifie(l2, 0, static_cast<std::uint8_t>(0xA0 | (l2[0] & 0x1F)))}), r},
        {"proprietes_lc_lp_plus_de_4", Genre::Lzma2, modifie(l2, 5, 4 + 9 * 1), r},
        {"proprietes_hors_bornes", Genre::Lzma2, modifie(l2, 5, 225), r},
        {"controle_invalide", Genre::Lzma2, Octets{3, 0, 0, 0}, r},
        {"premier_octet_du_codeur_non_nul", Genre::Lzma2, modifie(l2, 6, 1), r},
        {"premier_octet_du_codeur_non_nul_lzma1", Genre::Lzma1, modifie(l1, 0, 1), r},
        {"taille_de_paquet_trop_grande", Genre::Lzma2, modifie(l2, 4, static_cast<std::uint8_t>(l2[4] + 1)), r},
        {"taille_de_paquet_trop_petite", Genre::Lzma2, modifie(l2, 4, static_cast<std::uint8_t>(l2[4] - 1)), r},
        {"taille_de_sortie_trop_grande", Genre::Lzma2, modifie(l2, 2, static_cast<std::uint8_t>(l2[2] + 1)), r},
        {"taille_de_sortie_trop_petite", Genre::Lzma2, modifie(l2, 2, static_cast<std::uint8_t>(l2[2] - 1)), r},
        {"octets_abimes", Genre::Lzma2, modifie(l2, l2.size() / 2, static_cast<std::uint8_t>(l2[l2.size() / 2] ^ 0x55)), r},
    };
    for (const auto& h : cas) {
        SCOPED_TRACE(h.nom);
        const Issue ref = reference(h.genre, h.flux, h.reglage, d.size() + 100000);
        EXPECT_FALSE(ref.ok);
        const Issue n = notre(h.genre, h.flux, h.reglage, d.size() + 100000);
        EXPECT_FALSE(n.ok);
        EXPECT_EQ(n.erreur, "données lzma invalides");
        comme_liblzma(h.genre, h.flux, h.reglage, d.size() + 100000);
    }

    // Properties the decoder refuses before reading anything.
    Octets vide;
    LecteurMorcele m(vide, 1);
    EXPECT_FALSE(sz::lecteur_lzma1(m, {4, 1, 2}, 1 << 16, std::nullopt));
    EXPECT_FALSE(sz::proprietes_lzma(4 + 9));
    EXPECT_FALSE(sz::proprietes_lzma(225));
    EXPECT_TRUE(sz::proprietes_lzma(3 + 9 * 1 + 45 * 4));
}

TEST(Lzma, OctetsApresLaMarqueDeFinIgnoresCommeLiblzma) {
    const Reglage r{3, 0, 2, 1 << 16};
    const Octets d = texte(10000, 12);
    const Octets flux = joindre({encoder(Genre::Lzma1, d, r), aleatoire(100, 13)});
    for (Genre g : {Genre::Lzma1, Genre::Lzma1Taille}) {
        const Issue n = notre(g, flux, r, d.size());
        EXPECT_TRUE(n.ok) << n.erreur;
        EXPECT_TRUE(n.sortie == d);
        comme_liblzma(g, flux, r, d.size());
    }
}

} // namespace
} // namespace zizuze::archives::test::lzma_natif
