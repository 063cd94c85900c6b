#include "archives_coeur/compression/compresseur.hpp"

#include <zlib.h>
#include <zstd.h>

#include <vector>

namespace zizuze::archives {
namespace {

class Gzip final : public Compresseur {
public:
    Gzip(Ecrivain& d) : d_(d), sortie_(262144) {}
    ~Gzip() override {
        if (pret_) deflateEnd(&z_);
    }
    bool init(int niveau) { return pret_ = deflateInit2(&z_, niveau, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ResultatEs<std::size_t> ecrire(std::span<const std::uint8_t> o) override {
        if (auto r = pousser(o, Z_NO_FLUSH); !r) return std::unexpected(r.error());
        return o.size();
    }
    ResultatEs<void> finir() override { return pousser({}, Z_FINISH); }

private:
    ResultatEs<void> pousser(std::span<const std::uint8_t> o, int mode) {
        z_.next_in = const_cast<Bytef*>(o.data());
        z_.avail_in = static_cast<uInt>(o.size());
        for (;;) {
            z_.next_out = sortie_.data();
            z_.avail_out = static_cast<uInt>(sortie_.size());
            int r = deflate(&z_, mode);
            if (r == Z_STREAM_ERROR) return std::unexpected(ErreurEs::simple(GenreEs::Autre, "gzip : erreur interne"));
            std::size_t n = sortie_.size() - z_.avail_out;
            if (n)
                if (auto e = d_.ecrire_tout(std::span<const std::uint8_t>(sortie_.data(), n)); !e) return e;
            if (mode == Z_FINISH ? r == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) return {};
        }
    }
    Ecrivain& d_;
    z_stream z_{};
    bool pret_ = false;
    std::vector<std::uint8_t> sortie_;
};

class Zstd final : public Compresseur {
public:
    Zstd(Ecrivain& d) : d_(d), c_(ZSTD_createCCtx()), sortie_(ZSTD_CStreamOutSize()) {}
    ~Zstd() override { ZSTD_freeCCtx(c_); }
    bool init(int niveau) {
        return c_ && !ZSTD_isError(ZSTD_CCtx_setParameter(c_, ZSTD_c_compressionLevel, niveau)) &&
               !ZSTD_isError(ZSTD_CCtx_setParameter(c_, ZSTD_c_checksumFlag, 1));
    }
    ResultatEs<std::size_t> ecrire(std::span<const std::uint8_t> o) override {
        if (auto r = pousser(o, ZSTD_e_continue); !r) return std::unexpected(r.error());
        return o.size();
    }
    ResultatEs<void> finir() override { return pousser({}, ZSTD_e_end); }

private:
    ResultatEs<void> pousser(std::span<const std::uint8_t> o, ZSTD_EndDirective mode) {
        ZSTD_inBuffer entree{o.data(), o.size(), 0};
        for (;;) {
            ZSTD_outBuffer sortie{sortie_.data(), sortie_.size(), 0};
            std::size_t reste = ZSTD_compressStream2(c_, &sortie, &entree, mode);
            if (ZSTD_isError(reste))
                return std::unexpected(ErreurEs::simple(GenreEs::Autre, std::string("zstd : ") + ZSTD_getErrorName(reste)));
            if (sortie.pos)
                if (auto e = d_.ecrire_tout(std::span<const std::uint8_t>(sortie_.data(), sortie.pos)); !e) return e;
            if (mode == ZSTD_e_end ? reste == 0 : entree.pos == entree.size) return {};
        }
    }
    Ecrivain& d_;
    ZSTD_CCtx* c_;
    std::vector<std::uint8_t> sortie_;
};

} // namespace

ResultatEs<std::unique_ptr<Compresseur>> compresseur_gzip(Ecrivain& destination, int niveau) {
    auto c = std::make_unique<Gzip>(destination);
    if (!c->init(niveau)) return std::unexpected(ErreurEs::simple(GenreEs::Autre, "gzip : initialisation impossible"));
    return std::unique_ptr<Compresseur>(std::move(c));
}

ResultatEs<std::unique_ptr<Compresseur>> compresseur_zstd(Ecrivain& destination, int niveau) {
    auto c = std::make_unique<Zstd>(destination);
    if (!c->init(niveau)) return std::unexpected(ErreurEs::simple(GenreEs::Autre, "zstd : initialisation impossible"));
    return std::unique_ptr<Compresseur>(std::move(c));
}

} // namespace zizuze::archives
