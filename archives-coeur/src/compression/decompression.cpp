#include "archives_coeur/compression/decompression.hpp"

#include <bzlib.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zizuze::archives {
namespace {

ErreurEs corrompu(std::string texte) { return erreur_archive_vers_es(Corrompue{std::move(texte)}); }
ErreurEs tronque(std::string_view quoi) {
    return ErreurEs::simple(GenreEs::FinInattendue, "fin inattendue du flux " + std::string(quoi));
}
ErreurEs memoire() { return erreur_archive_vers_es(Plafond{"mémoire"}); }

// Input side shared by the decoders: a buffer refilled from the source.
struct Entree {
    Lecteur& source;
    TamponBrut tampon;
    std::size_t debut = 0, fin = 0;
    bool fini = false;  // the source reported its end

    Entree(Lecteur& s, std::size_t capacite) : source(s), tampon(capacite) {}
    std::size_t disponible() const { return fin - debut; }
    // Refills when empty; false at the end of the source.
    ResultatEs<bool> remplir() {
        if (disponible() > 0) return true;
        if (fini) return false;
        auto n = source.lire(tampon);
        if (!n) return std::unexpected(n.error());
        debut = 0;
        fin = *n;
        if (*n == 0) fini = true;
        return *n > 0;
    }
    // Makes at least `k` bytes available when the source has them.
    ResultatEs<void> au_moins(std::size_t k) {
        if (disponible() >= k) return {};
        std::memmove(tampon.data(), tampon.data() + debut, disponible());
        fin -= debut;
        debut = 0;
        while (fin < k && !fini) {
            auto n = source.lire(std::span<std::uint8_t>(tampon).subspan(fin));
            if (!n) return std::unexpected(n.error());
            if (*n == 0) fini = true;
            fin += *n;
        }
        return {};
    }
};

// Gzip members one after the other: raw deflate through ISA-L's inflater (about twice as
// fast as zlib's), the header and the trailer read here, the CRC-32 with libdeflate's.
class LecteurGzip final : public Lecteur {
public:
    explicit LecteurGzip(Lecteur& source) : entree_(source, 262144), z_(std::make_unique<inflate_state>()) {
        isal_inflate_init(z_.get());
        z_->crc_flag = ISAL_DEFLATE;
    }
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> sortie) override {
        if (termine_ || sortie.empty()) return 0;
        for (;;) {
            if (!dans_membre_) {
                if (auto r = lire_entete(); !r) return std::unexpected(r.error());
                dans_membre_ = true;
            }
            auto r = remplir();
            if (!r) return std::unexpected(r.error());
            if (!*r && !sortie_pleine_) return std::unexpected(tronque("gzip"));
            z_->next_in = entree_.tampon.data() + entree_.debut;
            z_->avail_in = static_cast<std::uint32_t>(entree_.disponible());
            z_->next_out = sortie.data();
            z_->avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(sortie.size(), 1u << 30));
            int rc = isal_inflate(z_.get());
            entree_.debut = entree_.fin - z_->avail_in;
            std::size_t produit = static_cast<std::size_t>(z_->next_out - sortie.data());
            sortie_pleine_ = z_->avail_out == 0;
            crc_ = libdeflate_crc32(crc_, sortie.data(), produit);
            longueur_ += produit;
            if (rc < 0) return std::unexpected(corrompu(std::string("données gzip abîmées : ") + texte_isal(rc)));
            if (z_->block_state == ISAL_BLOCK_FINISH) {
                // The inflater may have read a few bytes past the end of the deflate data.
                const std::size_t rendus = z_->read_in_length / 8;
                if (rendus > entree_.debut) return std::unexpected(corrompu("données gzip abîmées : fin de membre"));
                entree_.debut -= rendus;
                if (auto q = verifier_queue(); !q) return std::unexpected(q.error());
                // Another member may follow; anything else after a member is ignored.
                auto a = entree_.au_moins(2);
                if (!a) return std::unexpected(a.error());
                const std::uint8_t* p = entree_.tampon.data() + entree_.debut;
                if (entree_.disponible() >= 2 && p[0] == 0x1f && p[1] == 0x8b) {
                    isal_inflate_reset(z_.get());
                    z_->crc_flag = ISAL_DEFLATE;
                    dans_membre_ = false;
                } else {
                    termine_ = true;
                }
                if (produit > 0 || termine_) return produit;
                continue;
            }
            if (produit > 0) return produit;
        }
    }

private:
    // Refills like Entree::remplir, keeping the last 8 bytes read in front of the new ones,
    // so that what the inflater read ahead can always be given back.
    ResultatEs<bool> remplir() {
        if (entree_.disponible() > 0) return true;
        if (entree_.fini) return false;
        const std::size_t garde = std::min<std::size_t>(8, entree_.fin);
        std::memmove(entree_.tampon.data(), entree_.tampon.data() + entree_.fin - garde, garde);
        auto n = entree_.source.lire(std::span<std::uint8_t>(entree_.tampon).subspan(garde));
        if (!n) return std::unexpected(n.error());
        entree_.debut = garde;
        entree_.fin = garde + *n;
        if (*n == 0) entree_.fini = true;
        return *n > 0;
    }

    static const char* texte_isal(int rc) {
        switch (rc) {
        case ISAL_INVALID_BLOCK: return "invalid block type";
        case ISAL_INVALID_SYMBOL: return "invalid code";
        case ISAL_INVALID_LOOKBACK: return "invalid distance too far back";
        default: return "?";
        }
    }

    // One byte of the header; none at the end of the input.
    ResultatEs<std::optional<std::uint8_t>> octet() {
        auto r = entree_.remplir();
        if (!r) return std::unexpected(r.error());
        if (!*r) return std::optional<std::uint8_t>();
        return std::optional<std::uint8_t>(entree_.tampon.data()[entree_.debut++]);
    }

    ResultatEs<void> sauter(std::size_t n) {
        for (; n > 0; --n) {
            auto c = octet();
            if (!c) return std::unexpected(c.error());
            if (!*c) return std::unexpected(tronque("gzip"));
        }
        return {};
    }

    ResultatEs<void> sauter_texte() {
        for (;;) {
            auto c = octet();
            if (!c) return std::unexpected(c.error());
            if (!*c) return std::unexpected(tronque("gzip"));
            if (**c == 0) return {};
        }
    }

    ResultatEs<void> lire_entete() {
        crc_ = 0;
        longueur_ = 0;
        auto a = entree_.au_moins(10);
        if (!a) return std::unexpected(a.error());
        if (entree_.disponible() < 10) return std::unexpected(tronque("gzip"));
        const std::uint8_t* t = entree_.tampon.data() + entree_.debut;
        if (t[0] != 0x1f || t[1] != 0x8b) return std::unexpected(corrompu("données gzip abîmées : incorrect header check"));
        if (t[2] != 8) return std::unexpected(corrompu("données gzip abîmées : unknown compression method"));
        const std::uint8_t drapeaux = t[3];
        if (drapeaux & 0xe0) return std::unexpected(corrompu("données gzip abîmées : unknown header flags set"));
        entree_.debut += 10;
        if (drapeaux & 0x04) {  // FEXTRA
            auto b = entree_.au_moins(2);
            if (!b) return std::unexpected(b.error());
            if (entree_.disponible() < 2) return std::unexpected(tronque("gzip"));
            const std::uint8_t* l = entree_.tampon.data() + entree_.debut;
            std::size_t n = static_cast<std::size_t>(l[0] | (l[1] << 8));
            entree_.debut += 2;
            if (auto s = sauter(n); !s) return s;
        }
        if (drapeaux & 0x08)  // FNAME
            if (auto s = sauter_texte(); !s) return s;
        if (drapeaux & 0x10)  // FCOMMENT
            if (auto s = sauter_texte(); !s) return s;
        if (drapeaux & 0x02)  // FHCRC
            if (auto s = sauter(2); !s) return s;
        return {};
    }

    // CRC-32 and length (modulo 2^32) of the member just decoded.
    ResultatEs<void> verifier_queue() {
        auto a = entree_.au_moins(8);
        if (!a) return std::unexpected(a.error());
        if (entree_.disponible() < 8) return std::unexpected(tronque("gzip"));
        const std::uint8_t* q = entree_.tampon.data() + entree_.debut;
        auto lire32 = [](const std::uint8_t* p) {
            return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                   (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        };
        entree_.debut += 8;
        if (lire32(q) != crc_) return std::unexpected(corrompu("données gzip abîmées : incorrect data check"));
        if (lire32(q + 4) != static_cast<std::uint32_t>(longueur_))
            return std::unexpected(corrompu("données gzip abîmées : incorrect length check"));
        return {};
    }

    Entree entree_;
    std::unique_ptr<inflate_state> z_;  // large (history buffer): on the heap
    std::uint32_t crc_ = 0;
    std::uint64_t longueur_ = 0;
    bool termine_ = false;
    bool dans_membre_ = false;
    bool sortie_pleine_ = false;  // the decoder may still hold output without new input
};

class LecteurBzip2 final : public Lecteur {
public:
    explicit LecteurBzip2(Lecteur& source) : entree_(source, 8192) {
        std::memset(&b_, 0, sizeof b_);
        pret_ = BZ2_bzDecompressInit(&b_, 0, 0) == BZ_OK;
    }
    ~LecteurBzip2() override {
        if (pret_) BZ2_bzDecompressEnd(&b_);
    }
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> sortie) override {
        if (termine_ || sortie.empty()) return 0;
        if (!pret_) return std::unexpected(memoire());
        for (;;) {
            auto r = entree_.remplir();
            if (!r) return std::unexpected(r.error());
            if (!*r && !sortie_pleine_) return std::unexpected(tronque("bzip2"));
            b_.next_in = reinterpret_cast<char*>(entree_.tampon.data() + entree_.debut);
            b_.avail_in = static_cast<unsigned>(entree_.disponible());
            b_.next_out = reinterpret_cast<char*>(sortie.data());
            b_.avail_out = static_cast<unsigned>(std::min<std::size_t>(sortie.size(), 1u << 30));
            int rc = BZ2_bzDecompress(&b_);
            entree_.debut = entree_.fin - b_.avail_in;
            std::size_t produit = static_cast<std::size_t>(reinterpret_cast<std::uint8_t*>(b_.next_out) - sortie.data());
            sortie_pleine_ = b_.avail_out == 0;
            if (rc == BZ_STREAM_END) {
                auto a = entree_.au_moins(4);
                if (!a) return std::unexpected(a.error());
                const std::uint8_t* p = entree_.tampon.data() + entree_.debut;
                BZ2_bzDecompressEnd(&b_);
                pret_ = false;
                if (entree_.disponible() >= 4 && p[0] == 'B' && p[1] == 'Z' && p[2] == 'h' && p[3] >= '1' && p[3] <= '9') {
                    std::memset(&b_, 0, sizeof b_);
                    pret_ = BZ2_bzDecompressInit(&b_, 0, 0) == BZ_OK;
                } else {
                    termine_ = true;
                }
                if (produit > 0 || termine_) return produit;
                continue;
            }
            if (rc == BZ_MEM_ERROR) return std::unexpected(memoire());
            if (rc != BZ_OK) return std::unexpected(corrompu("données bzip2 abîmées"));
            if (produit > 0) return produit;
        }
    }

private:
    Entree entree_;
    bz_stream b_;
    bool pret_ = false;
    bool termine_ = false;
    bool sortie_pleine_ = false;
};

class LecteurXz final : public Lecteur {
public:
    explicit LecteurXz(Lecteur& source) : entree_(source, 65536) {
        // 1 GiB is far above what any real xz stream asks (xz -9e needs 65 MiB).
        pret_ = lzma_stream_decoder(&l_, 1ULL << 30, LZMA_CONCATENATED) == LZMA_OK;
    }
    ~LecteurXz() override { lzma_end(&l_); }
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> sortie) override {
        if (termine_ || sortie.empty()) return 0;
        if (!pret_) return std::unexpected(memoire());
        for (;;) {
            auto r = entree_.remplir();
            if (!r) return std::unexpected(r.error());
            l_.next_in = entree_.tampon.data() + entree_.debut;
            l_.avail_in = entree_.disponible();
            l_.next_out = sortie.data();
            l_.avail_out = sortie.size();
            lzma_ret rc = lzma_code(&l_, *r ? LZMA_RUN : LZMA_FINISH);
            entree_.debut = entree_.fin - l_.avail_in;
            std::size_t produit = static_cast<std::size_t>(l_.next_out - sortie.data());
            switch (rc) {
            case LZMA_STREAM_END: termine_ = true; return produit;
            case LZMA_OK: break;
            case LZMA_MEM_ERROR:
            case LZMA_MEMLIMIT_ERROR: return std::unexpected(memoire());
            case LZMA_OPTIONS_ERROR:
                return std::unexpected(erreur_archive_vers_es(NonPrisEnCharge{"options xz"}));
            case LZMA_BUF_ERROR:
                if (!*r) return std::unexpected(tronque("xz"));
                break;
            default: return std::unexpected(corrompu("données xz abîmées"));
            }
            if (produit > 0) return produit;
            if (!*r) return std::unexpected(tronque("xz"));
        }
    }

private:
    Entree entree_;
    lzma_stream l_ = LZMA_STREAM_INIT;
    bool pret_ = false;
    bool termine_ = false;
};

class LecteurZstd final : public Lecteur {
public:
    explicit LecteurZstd(ZSTD_DStream* d, Lecteur& source) : d_(d), entree_(source, ZSTD_DStreamInSize()) {}
    ~LecteurZstd() override { ZSTD_freeDStream(d_); }
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> sortie) override {
        if (sortie.empty()) return 0;
        for (;;) {
            auto r = entree_.remplir();
            if (!r) return std::unexpected(r.error());
            if (!*r && !sortie_pleine_) {
                if (dans_trame_ || !vu_trame_) return std::unexpected(tronque("zstd"));
                return 0;
            }
            ZSTD_inBuffer in{entree_.tampon.data() + entree_.debut, entree_.disponible(), 0};
            ZSTD_outBuffer out{sortie.data(), sortie.size(), 0};
            std::size_t rc = ZSTD_decompressStream(d_, &out, &in);
            entree_.debut += in.pos;
            if (ZSTD_isError(rc)) {
                auto code = ZSTD_getErrorCode(rc);
                if (code == ZSTD_error_memory_allocation || code == ZSTD_error_frameParameter_windowTooLarge)
                    return std::unexpected(memoire());
                return std::unexpected(corrompu(std::string("données zstd abîmées : ") + ZSTD_getErrorName(rc)));
            }
            // A call that moved nothing (after a frame ended exactly at a full output) says
            // nothing about the stream.
            if (in.pos > 0 || out.pos > 0) {
                vu_trame_ = true;
                dans_trame_ = rc != 0;
            }
            sortie_pleine_ = out.pos == out.size;
            if (out.pos > 0) return out.pos;
        }
    }

private:
    ZSTD_DStream* d_;
    Entree entree_;
    bool dans_trame_ = false;
    bool vu_trame_ = false;
    bool sortie_pleine_ = false;
};

} // namespace

std::expected<std::unique_ptr<Lecteur>, ErreurArchive> ouvrir_decompresseur(int code, Lecteur& source) {
    switch (code) {
    case 1: return std::make_unique<LecteurBzip2>(source);
    case 2: return std::make_unique<LecteurXz>(source);
    case 3: {
        ZSTD_DStream* d = ZSTD_createDStream();
        if (!d) return std::unexpected(Es{ErreurEs::simple(GenreEs::Autre, "zstd : contexte impossible")});
        std::size_t rc = ZSTD_DCtx_reset(d, ZSTD_reset_session_only);
        if (ZSTD_isError(rc)) {
            ZSTD_freeDStream(d);
            return std::unexpected(Es{ErreurEs::simple(GenreEs::Autre, std::string("zstd : ") + ZSTD_getErrorName(rc))});
        }
        return std::make_unique<LecteurZstd>(d, source);
    }
    default: return std::make_unique<LecteurGzip>(source);
    }
}

std::optional<std::string> nom_entete_gzip(Lecteur& source) {
    LecteurTampon lecteur(source, 32768);
    std::uint8_t tete[10];
    auto n = lecteur.lire_plein(tete);
    if (!n || *n < 10 || tete[0] != 0x1f || tete[1] != 0x8b || tete[2] != 8) return std::nullopt;
    std::uint8_t drapeaux = tete[3];
    if (drapeaux & 0x04) {  // FEXTRA
        std::uint8_t l[2];
        auto k = lecteur.lire_plein(l);
        if (!k || *k < 2) return std::nullopt;
        std::vector<std::uint8_t> saut(static_cast<std::size_t>(l[0] | (l[1] << 8)));
        auto s = lecteur.lire_plein(saut);
        if (!s || *s < saut.size()) return std::nullopt;
    }
    if (!(drapeaux & 0x08)) return std::nullopt;  // FNAME
    std::string nom;
    for (;;) {
        std::uint8_t c;
        auto k = lecteur.lire_plein(std::span(&c, 1));
        if (!k || *k == 0) return std::nullopt;
        if (c == 0) break;
        if (nom.size() >= 65536) return std::nullopt;
        nom.push_back(static_cast<char>(c));
    }
    return nom;
}

} // namespace zizuze::archives
