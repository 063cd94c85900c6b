#include "archives_coeur/7z/decodeur.hpp"
#include "archives_coeur/compression/deflate_parallele.hpp"
#include "archives_coeur/compression/lzma_decodeur.hpp"
#include "archives_coeur/7z/codeurs.hpp"
#include "archives_coeur/7z/lzma2_blocs.hpp"
#include "archives_coeur/base/volumes.hpp"

#include <bzlib.h>
#include <fmt/format.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

namespace zizuze::archives::sz {
namespace {

#define ESSAYER_L(var, expr)                                 \
    auto var##_r = (expr);                                   \
    if (!var##_r) return std::unexpected(var##_r.error());   \
    auto var = std::move(*var##_r)
#define VERIFIER_L(expr)                                     \
    do {                                                     \
        auto _r = (expr);                                    \
        if (!_r) return std::unexpected(_r.error());         \
    } while (0)


constexpr std::size_t taille_entree = 1 << 16;

ErreurEs es_sz(ErreurSz e) { return vers_es(std::move(e)); }

bool methode_est(const std::vector<std::uint8_t>& m, std::initializer_list<std::uint8_t> id) {
    return m.size() == id.size() && std::equal(m.begin(), m.end(), id.begin());
}

// One pack stream of the archive; several may be read in turn (BCJ2), so each keeps its
// own position and buffer and seeks the shared stream before every refill.
class LecteurPaquet final : public Lecteur {
public:
    LecteurPaquet(Flux& flux, std::uint64_t debut, std::uint64_t taille)
        : flux_(flux), position_(debut), reste_(taille), tampon_(static_cast<std::size_t>(
                                                              std::min<std::uint64_t>(taille, taille_tampon_source))) {}

    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (t.empty()) return 0;
        if (debut_ == fin_) {
            if (reste_ == 0) return 0;
            auto p = flux_.positionner(Origine::Debut, static_cast<std::int64_t>(position_));
            if (!p) return std::unexpected(p.error());
            const auto voulu = static_cast<std::size_t>(std::min<std::uint64_t>(reste_, tampon_.size()));
            auto n = flux_.lire_plein(std::span<std::uint8_t>(tampon_.data(), voulu));
            if (!n) return std::unexpected(n.error());
            if (*n == 0) return std::unexpected(ErreurEs::simple(GenreEs::FinInattendue, "fin de fichier inattendue"));
            position_ += *n;
            reste_ -= *n;
            debut_ = 0;
            fin_ = *n;
        }
        const std::size_t k = std::min(t.size(), fin_ - debut_);
        std::memcpy(t.data(), tampon_.data() + debut_, k);
        debut_ += k;
        return k;
    }

private:
    Flux& flux_;
    std::uint64_t position_, reste_;
    std::vector<std::uint8_t> tampon_;
    std::size_t debut_ = 0, fin_ = 0;
};

// A coder output limited to its declared size; a decoder that stops short is an error.
class LecteurSortie final : public Lecteur {
public:
    LecteurSortie(Lecteur& source, std::uint64_t taille) : source_(source), reste_(taille) {}
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (reste_ == 0 || t.empty()) return 0;
        auto n = source_.lire(t.first(static_cast<std::size_t>(std::min<std::uint64_t>(t.size(), reste_))));
        if (!n) return n;
        if (*n == 0) return std::unexpected(lzma_incomplet());
        reste_ -= *n;
        return n;
    }

private:
    Lecteur& source_;
    std::uint64_t reste_;
};

class LecteurLzma final : public Lecteur {
public:
    LecteurLzma(Lecteur& entree) : entree_(entree), tampon_(taille_entree) {}
    ~LecteurLzma() override { lzma_end(&flux_); }

    ResultatSz<void> initialiser(const lzma_filter* filtres) {
        if (lzma_raw_decoder_memusage(filtres) > memoire_max_codeur)
            return std::unexpected(ErreurSz{ErreurSz::Genre::Memoire, {}, {}});
        lzma_ret r = lzma_raw_decoder(&flux_, filtres);
        if (r == LZMA_MEM_ERROR || r == LZMA_MEMLIMIT_ERROR) return std::unexpected(ErreurSz{ErreurSz::Genre::Memoire, {}, {}});
        if (r != LZMA_OK) return std::unexpected(ErreurSz{ErreurSz::Genre::Methode, "options lzma", {}});
        return {};
    }

    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (fini_ || t.empty()) return 0;
        flux_.next_out = t.data();
        flux_.avail_out = t.size();
        while (flux_.avail_out == t.size()) {
            if (flux_.avail_in == 0 && !fin_entree_) {
                auto n = entree_.lire(tampon_);
                if (!n) return std::unexpected(n.error());
                if (*n == 0) fin_entree_ = true;
                flux_.next_in = tampon_.data();
                flux_.avail_in = *n;
            }
            lzma_ret r = lzma_code(&flux_, LZMA_RUN);
            if (r == LZMA_STREAM_END) {
                fini_ = true;
                break;
            }
            if (r == LZMA_MEM_ERROR) return std::unexpected(es_sz(ErreurSz{ErreurSz::Genre::Memoire, {}, {}}));
            if (r != LZMA_OK && r != LZMA_BUF_ERROR) return std::unexpected(es_sz(ErreurSz::autre("données lzma invalides")));
            if (flux_.avail_out == t.size() && fin_entree_ && flux_.avail_in == 0) {
                if (r == LZMA_BUF_ERROR || r == LZMA_OK) return std::unexpected(lzma_incomplet());
            }
        }
        return t.size() - flux_.avail_out;
    }

private:
    Lecteur& entree_;
    lzma_stream flux_ = LZMA_STREAM_INIT;
    std::vector<std::uint8_t> tampon_;
    bool fin_entree_ = false, fini_ = false;
};

// Feeds any bytes to liblzma's filters as LZMA2 stored chunks, so that the BCJ and delta
// filters, which liblzma only runs in front of an LZMA coder, decode any input.
class LecteurEnveloppe final : public Lecteur {
public:
    explicit LecteurEnveloppe(Lecteur& source) : source_(source), bloc_(65536) {}
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        std::size_t fait = 0;
        while (fait < t.size()) {
            if (debut_ == fin_) {
                if (termine_) break;
                auto n = source_.lire_plein(std::span<std::uint8_t>(bloc_.data() + 3, bloc_.size() - 3));
                if (!n) {
                    if (fait) break;
                    return std::unexpected(n.error());
                }
                if (*n == 0) {
                    bloc_[0] = 0;
                    debut_ = 0;
                    fin_ = 1;
                    termine_ = true;
                } else {
                    bloc_[0] = premier_ ? 0x01 : 0x02;
                    premier_ = false;
                    bloc_[1] = static_cast<std::uint8_t>((*n - 1) >> 8);
                    bloc_[2] = static_cast<std::uint8_t>(*n - 1);
                    debut_ = 0;
                    fin_ = 3 + *n;
                }
            }
            const std::size_t k = std::min(t.size() - fait, fin_ - debut_);
            std::memcpy(t.data() + fait, bloc_.data() + debut_, k);
            debut_ += k;
            fait += k;
        }
        return fait;
    }

private:
    Lecteur& source_;
    std::vector<std::uint8_t> bloc_;  // 3-byte chunk header + up to 65533 bytes of data
    std::size_t debut_ = 0, fin_ = 0;
    bool premier_ = true, termine_ = false;
};

class LecteurDeflate final : public Lecteur {
public:
    explicit LecteurDeflate(Lecteur& entree) : entree_(entree), tampon_(taille_entree) {
        ok_ = inflateInit2(&z_, -15) == Z_OK;
    }
    ~LecteurDeflate() override {
        if (ok_) inflateEnd(&z_);
    }
    bool ok() const { return ok_; }
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (fini_ || t.empty()) return 0;
        z_.next_out = t.data();
        z_.avail_out = static_cast<uInt>(std::min<std::size_t>(t.size(), 1u << 30));
        const uInt demande = z_.avail_out;
        while (z_.avail_out == demande) {
            if (z_.avail_in == 0) {
                auto n = entree_.lire(tampon_);
                if (!n) return std::unexpected(n.error());
                if (*n == 0) return std::unexpected(lzma_incomplet());
                z_.next_in = tampon_.data();
                z_.avail_in = static_cast<uInt>(*n);
            }
            int r = inflate(&z_, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                fini_ = true;
                break;
            }
            if (r != Z_OK && r != Z_BUF_ERROR) return std::unexpected(es_sz(ErreurSz::autre("données deflate invalides")));
        }
        return demande - z_.avail_out;
    }

private:
    Lecteur& entree_;
    z_stream z_{};
    std::vector<std::uint8_t> tampon_;
    bool ok_ = false, fini_ = false;
};

class LecteurBzip2 final : public Lecteur {
public:
    explicit LecteurBzip2(Lecteur& entree) : entree_(entree), tampon_(taille_entree) { ok_ = BZ2_bzDecompressInit(&b_, 0, 0) == BZ_OK; }
    ~LecteurBzip2() override {
        if (ok_) BZ2_bzDecompressEnd(&b_);
    }
    bool ok() const { return ok_; }
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (t.empty() || !ok_) return 0;
        const auto demande = static_cast<unsigned>(std::min<std::size_t>(t.size(), 1u << 30));
        b_.next_out = reinterpret_cast<char*>(t.data());
        b_.avail_out = demande;
        while (b_.avail_out == demande) {
            if (b_.avail_in == 0) {
                if (fin_entree_) return 0;
                auto n = entree_.lire(tampon_);
                if (!n) return std::unexpected(n.error());
                if (*n == 0) {
                    fin_entree_ = true;
                    if (entre_flux_) return 0;
                    return std::unexpected(lzma_incomplet());
                }
                b_.next_in = reinterpret_cast<char*>(tampon_.data());
                b_.avail_in = static_cast<unsigned>(*n);
            }
            entre_flux_ = false;
            int r = BZ2_bzDecompress(&b_);
            if (r == BZ_STREAM_END) {
                // Streams may follow one another: start again on what remains.
                const char* suite = b_.next_in;
                unsigned reste = b_.avail_in;
                BZ2_bzDecompressEnd(&b_);
                ok_ = BZ2_bzDecompressInit(&b_, 0, 0) == BZ_OK;
                if (!ok_) return std::unexpected(es_sz(ErreurSz{ErreurSz::Genre::Memoire, {}, {}}));
                b_.next_in = const_cast<char*>(suite);
                b_.avail_in = reste;
                b_.next_out = reinterpret_cast<char*>(t.data()) + (demande - b_.avail_out);
                entre_flux_ = true;
                if (b_.avail_out != demande) break;
                continue;
            }
            if (r != BZ_OK) return std::unexpected(es_sz(ErreurSz::autre("données bzip2 invalides")));
        }
        return demande - b_.avail_out;
    }

private:
    Lecteur& entree_;
    bz_stream b_{};
    std::vector<std::uint8_t> tampon_;
    bool ok_ = false, fin_entree_ = false, entre_flux_ = false;
};

class LecteurCopie final : public Lecteur {
public:
    explicit LecteurCopie(Lecteur& entree) : entree_(entree) {}
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override { return entree_.lire(t); }

private:
    Lecteur& entree_;
};

// liblzma's filter id of a 7z filter method, when it is one.
std::optional<lzma_vli> filtre_lzma(const std::vector<std::uint8_t>& m) {
    if (methode_est(m, {0x03, 0x03, 0x01, 0x03}) || methode_est(m, {0x04})) return LZMA_FILTER_X86;
    if (methode_est(m, {0x03, 0x03, 0x02, 0x05}) || methode_est(m, {0x05})) return LZMA_FILTER_POWERPC;
    if (methode_est(m, {0x03, 0x03, 0x04, 0x01}) || methode_est(m, {0x06})) return LZMA_FILTER_IA64;
    if (methode_est(m, {0x03, 0x03, 0x05, 0x01}) || methode_est(m, {0x07})) return LZMA_FILTER_ARM;
    if (methode_est(m, {0x03, 0x03, 0x07, 0x01}) || methode_est(m, {0x08})) return LZMA_FILTER_ARMTHUMB;
    if (methode_est(m, {0x03, 0x03, 0x08, 0x05}) || methode_est(m, {0x09})) return LZMA_FILTER_SPARC;
#ifdef LZMA_FILTER_ARM64
    if (methode_est(m, {0x0A})) return LZMA_FILTER_ARM64;
#endif
    if (methode_est(m, {0x03})) return LZMA_FILTER_DELTA;
    return std::nullopt;
}

bool est_lzma(const std::vector<std::uint8_t>& m) { return methode_est(m, {0x03, 0x01, 0x01}) || methode_est(m, {0x21}); }

class Construction {
public:
    Construction(Flux& flux, const Archive& a, const Dossier& d, CacheCles& cles)
        : flux_(flux), a_(a), d_(d), cles_(cles) {}

    std::vector<std::unique_ptr<Lecteur>> lecteurs;

    ResultatSz<Lecteur*> sortie(std::uint64_t s) {
        if (!utilisees_.insert(s).second) return std::unexpected(ErreurSz::autre("en-tête 7z invalide : liaisons en boucle"));
        std::uint64_t entree0 = 0, sortie0 = 0;
        std::size_t c = 0;
        for (; c < d_.codeurs.size(); ++c) {
            if (s < sortie0 + d_.codeurs[c].sorties) break;
            entree0 += d_.codeurs[c].entrees;
            sortie0 += d_.codeurs[c].sorties;
        }
        if (c == d_.codeurs.size()) return std::unexpected(ErreurSz::autre("en-tête 7z invalide : sortie"));
        const Codeur& k = d_.codeurs[c];
        if (k.sorties != 1) return std::unexpected(ErreurSz{ErreurSz::Genre::Methode, nom_methode(k.methode), {}});
        const std::uint64_t taille = d_.tailles[s];

        // A filter straight after an LZMA coder runs inside the same liblzma chain.
        if (auto f = filtre_lzma(k.methode); f && k.entrees == 1) {
            if (auto l = liaison(entree0); l) {
                auto [c2, e2] = codeur_de_sortie(l->sortie);
                if (c2 < d_.codeurs.size() && est_lzma(d_.codeurs[c2].methode) && d_.codeurs[c2].entrees == 1 &&
                    utilisees_.insert(l->sortie).second) {
                    ESSAYER_L(source, entree(e2));
                    lzma_filter chaine[3];
                    Options o1, o2;
                    VERIFIER_L(options_filtre(k, *f, o1, chaine[0]));
                    VERIFIER_L(options_lzma(d_.codeurs[c2], d_.tailles[l->sortie], o2, chaine[1]));
                    chaine[2] = {LZMA_VLI_UNKNOWN, nullptr};
                    auto lz = std::make_unique<LecteurLzma>(*source);
                    VERIFIER_L(lz->initialiser(chaine));
                    return borner(std::move(lz), taille);
                }
            }
        }

        std::vector<Lecteur*> entrees;
        for (std::uint32_t j = 0; j < k.entrees; ++j) {
            ESSAYER_L(e, entree(entree0 + j));
            entrees.push_back(e);
        }
        const auto& m = k.methode;
        std::unique_ptr<Lecteur> r;
        if (k.entrees == 4 && methode_est(m, {0x03, 0x03, 0x01, 0x1B})) {
            r = lecteur_bcj2(*entrees[0], *entrees[1], *entrees[2], *entrees[3]);
        } else if (k.entrees != 1) {
            return std::unexpected(ErreurSz{ErreurSz::Genre::Methode, nom_methode(m), {}});
        } else if (methode_est(m, {0x00})) {
            r = std::make_unique<LecteurCopie>(*entrees[0]);
        } else if (est_lzma(m)) {
            // Standing alone, the coder runs on the engine's own decoder.
            lzma_filter chaine[1];
            Options o;
            VERIFIER_L(options_lzma(k, taille, o, chaine[0]));
            const std::uint32_t dict = o.lzma.dict_size;
            const unsigned fils = fils_disponibles();
            if (methode_est(m, {0x21}) && fils > 1 && taille >= seuil_lzma2_blocs) {
                r = lecteur_lzma2_blocs(*entrees[0], dict, fils, [dict](Lecteur& entree) { return lecteur_lzma2(entree, dict); });
            }
            if (!r) {
                auto lz = methode_est(m, {0x21})
                              ? lecteur_lzma2(*entrees[0], dict)
                              : lecteur_lzma1(*entrees[0], {o.lzma.lc, o.lzma.lp, o.lzma.pb}, dict, taille);
                if (!lz) return std::unexpected(lz.error());
                r = std::move(*lz);
            }
        } else if (auto f = filtre_lzma(m)) {
            lecteurs.push_back(std::make_unique<LecteurEnveloppe>(*entrees[0]));
            Lecteur& env = *lecteurs.back();
            lzma_filter chaine[3];
            Options o1, o2;
            VERIFIER_L(options_filtre(k, *f, o1, chaine[0]));
            o2.lzma = {};
            o2.lzma.dict_size = 65536;
            chaine[1] = {LZMA_FILTER_LZMA2, &o2.lzma};
            chaine[2] = {LZMA_VLI_UNKNOWN, nullptr};
            auto lz = std::make_unique<LecteurLzma>(env);
            VERIFIER_L(lz->initialiser(chaine));
            r = std::move(lz);
        } else if (methode_est(m, {0x04, 0x01, 0x08})) {
            auto z = std::make_unique<LecteurDeflate>(*entrees[0]);
            if (!z->ok()) return std::unexpected(ErreurSz{ErreurSz::Genre::Memoire, {}, {}});
            r = std::move(z);
        } else if (methode_est(m, {0x04, 0x02, 0x02})) {
            auto b = std::make_unique<LecteurBzip2>(*entrees[0]);
            if (!b->ok()) return std::unexpected(ErreurSz{ErreurSz::Genre::Memoire, {}, {}});
            r = std::move(b);
        } else if (methode_est(m, {0x03, 0x04, 0x01})) {
            ESSAYER_L(p, lecteur_ppmd(*entrees[0], k.proprietes, taille));
            r = std::move(p);
        } else if (methode_est(m, {0x06, 0xF1, 0x07, 0x01})) {
            ESSAYER_L(p, lecteur_aes(*entrees[0], k.proprietes, cles_));
            r = std::move(p);
        } else {
            return std::unexpected(ErreurSz{ErreurSz::Genre::Methode, nom_methode(m), {}});
        }
        return borner(std::move(r), taille);
    }

private:

    union Options {
        Options() : lzma{} {}
        lzma_options_lzma lzma;
        lzma_options_bcj bcj;
        lzma_options_delta delta;
    };

    Lecteur* borner(std::unique_ptr<Lecteur> r, std::uint64_t taille) {
        lecteurs.push_back(std::move(r));
        Lecteur& brut = *lecteurs.back();
        lecteurs.push_back(std::make_unique<LecteurSortie>(brut, taille));
        return lecteurs.back().get();
    }

    std::optional<Liaison> liaison(std::uint64_t entree) const {
        for (const auto& l : d_.liaisons)
            if (l.entree == entree) return l;
        return std::nullopt;
    }

    // The coder owning output s, and its first input.
    std::pair<std::size_t, std::uint64_t> codeur_de_sortie(std::uint64_t s) const {
        std::uint64_t e0 = 0, s0 = 0;
        for (std::size_t c = 0; c < d_.codeurs.size(); ++c) {
            if (s < s0 + d_.codeurs[c].sorties) return {c, e0};
            e0 += d_.codeurs[c].entrees;
            s0 += d_.codeurs[c].sorties;
        }
        return {d_.codeurs.size(), 0};
    }

    ResultatSz<Lecteur*> entree(std::uint64_t e) {
        if (auto l = liaison(e)) return sortie(l->sortie);
        for (std::size_t k = 0; k < d_.paquets.size(); ++k)
            if (d_.paquets[k] == e) {
                const std::uint64_t p = d_.premier_paquet + k;
                if (p >= a_.paquets.size()) return std::unexpected(ErreurSz::autre("en-tête 7z invalide : flux compressé"));
                lecteurs.push_back(std::make_unique<LecteurPaquet>(flux_, a_.positions[p], a_.paquets[p]));
                return lecteurs.back().get();
            }
        return std::unexpected(ErreurSz::autre("en-tête 7z invalide : entrée de codeur"));
    }

    ResultatSz<void> options_lzma(const Codeur& k, std::uint64_t taille, Options& o, lzma_filter& f) {
        const bool lzma2 = methode_est(k.methode, {0x21});
        if (lzma2) {
            if (k.proprietes.size() != 1 || k.proprietes[0] > 40)
                return std::unexpected(ErreurSz::autre("propriétés lzma2 invalides"));
            const unsigned b = k.proprietes[0];
            std::uint64_t dict = b == 40 ? 0xFFFFFFFFull : (std::uint64_t(2) | (b & 1)) << (b / 2 + 11);
            o.lzma = {};
            o.lzma.dict_size = static_cast<std::uint32_t>(dict);
            f.id = LZMA_FILTER_LZMA2;
        } else {
            if (k.proprietes.size() != 5) return std::unexpected(ErreurSz::autre("propriétés lzma invalides"));
            unsigned d = k.proprietes[0];
            if (d >= 9 * 5 * 5) return std::unexpected(ErreurSz::autre("propriétés lzma invalides"));
            o.lzma = {};
            o.lzma.lc = d % 9;
            d /= 9;
            o.lzma.lp = d % 5;
            o.lzma.pb = d / 5;
            o.lzma.dict_size = std::uint32_t(k.proprietes[1]) | std::uint32_t(k.proprietes[2]) << 8 |
                               std::uint32_t(k.proprietes[3]) << 16 | std::uint32_t(k.proprietes[4]) << 24;
            if (o.lzma.lc + o.lzma.lp > 4) {
                // liblzma's limit for LZMA1 too; 7-Zip never writes more.
                return std::unexpected(ErreurSz{ErreurSz::Genre::Methode, "lzma lc+lp > 4", {}});
            }
            // LZMA in 7z has no end marker: told its output size, the decoder ends the stream
            // there, so that a branch filter chained after it flushes its last bytes.
            f.id = LZMA_FILTER_LZMA1EXT;
            o.lzma.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
            o.lzma.ext_size_low = static_cast<std::uint32_t>(taille);
            o.lzma.ext_size_high = static_cast<std::uint32_t>(taille >> 32);
        }
        // A dictionary larger than the whole output is never used.
        const std::uint64_t utile = std::max<std::uint64_t>(taille, 4096);
        if (o.lzma.dict_size > utile) o.lzma.dict_size = static_cast<std::uint32_t>(utile);
        if (o.lzma.dict_size < 4096) o.lzma.dict_size = 4096;
        if (o.lzma.dict_size > memoire_max_codeur) return std::unexpected(ErreurSz{ErreurSz::Genre::Memoire, "dictionnaire", {}});
        f.options = &o.lzma;
        return {};
    }

    ResultatSz<void> options_filtre(const Codeur& k, lzma_vli id, Options& o, lzma_filter& f) {
        f.id = id;
        if (id == LZMA_FILTER_DELTA) {
            o.delta = {};
            o.delta.type = LZMA_DELTA_TYPE_BYTE;
            o.delta.dist = k.proprietes.empty() ? 1 : k.proprietes[0] + 1u;
            f.options = &o.delta;
            return {};
        }
        o.bcj = {};
        if (k.proprietes.size() == 4)
            o.bcj.start_offset = std::uint32_t(k.proprietes[0]) | std::uint32_t(k.proprietes[1]) << 8 |
                                 std::uint32_t(k.proprietes[2]) << 16 | std::uint32_t(k.proprietes[3]) << 24;
        else if (!k.proprietes.empty())
            return std::unexpected(ErreurSz{ErreurSz::Genre::Methode, nom_methode(k.methode), {}});
        f.options = &o.bcj;
        return {};
    }

    Flux& flux_;
    const Archive& a_;
    const Dossier& d_;
    CacheCles& cles_;
    std::set<std::uint64_t> utilisees_;
};

// The folder's main output: errors made sticky and, behind encryption, turned into the
// "possibly bad password" failure.
class LecteurDossier final : public Lecteur {
public:
    LecteurDossier(std::vector<std::unique_ptr<Lecteur>> lecteurs, Lecteur* sommet, bool suspect)
        : lecteurs_(std::move(lecteurs)), sommet_(sommet), suspect_(suspect) {}
    ~LecteurDossier() override {
        while (!lecteurs_.empty()) lecteurs_.pop_back();
    }
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (erreur_) return std::unexpected(*erreur_);
        auto n = sommet_->lire(t);
        if (n) return n;
        if (n.error().genre == GenreEs::Interrompu) return n;
        ErreurSz e = ErreurSz::depuis_es(n.error());
        if (suspect_ && e.genre == ErreurSz::Genre::Autre) e = ErreurSz{ErreurSz::Genre::MotDePasseDouteux, e.message, {}};
        erreur_ = vers_es(std::move(e));
        return std::unexpected(*erreur_);
    }

private:
    std::vector<std::unique_ptr<Lecteur>> lecteurs_;
    Lecteur* sommet_;
    bool suspect_;
    std::optional<ErreurEs> erreur_;
};

} // namespace

ResultatSz<std::unique_ptr<Lecteur>> ouvrir_dossier(Flux& flux, const Archive& archive, std::size_t indice,
                                                    CacheCles& cles) {
    if (indice >= archive.dossiers.size()) return std::unexpected(ErreurSz::autre("dossier inconnu"));
    const Dossier& d = archive.dossiers[indice];
    auto principale = d.sortie_principale();
    if (!principale) return std::unexpected(ErreurSz::autre("en-tête 7z invalide : sortie du dossier"));
    Construction c(flux, archive, d, cles);
    auto sommet = c.sortie(*principale);
    if (!sommet) return std::unexpected(sommet.error());
    return std::make_unique<LecteurDossier>(std::move(c.lecteurs), *sommet, d.chiffre && cles.a_mdp());
}

} // namespace zizuze::archives::sz
