// Hostile LZMA2 streams through the block decoder, beside liblzma's one-thread decoding of
// the same bytes: the same bytes out, and a failure exactly when it fails.
#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/7z/lzma2_blocs.hpp"

#include <lzma.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace zizuze::archives;

namespace {

constexpr std::size_t sortie_max = 32u << 20;

// The plain decoder as a reader over the rest of the stream.
class LecteurUnFil final : public Lecteur {
public:
    LecteurUnFil(Lecteur& entree, std::uint32_t dict) : entree_(entree) {
        lzma_options_lzma o{};
        o.dict_size = dict;
        lzma_filter f[2] = {{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
        ok_ = lzma_raw_decoder(&s_, f) == LZMA_OK;
    }
    ~LecteurUnFil() override { lzma_end(&s_); }
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (!ok_) return std::unexpected(ErreurEs::simple(GenreEs::Autre, "init"));
        if (fini_) return 0;
        s_.next_out = t.data();
        s_.avail_out = t.size();
        while (s_.avail_out == t.size()) {
            if (s_.avail_in == 0 && !fin_) {
                auto n = entree_.lire(tampon_);
                if (!n) return std::unexpected(n.error());
                fin_ = *n == 0;
                s_.next_in = tampon_;
                s_.avail_in = *n;
            }
            const lzma_ret r = lzma_code(&s_, LZMA_RUN);
            if (r == LZMA_STREAM_END) {
                fini_ = true;
                break;
            }
            if (r != LZMA_OK && r != LZMA_BUF_ERROR) return std::unexpected(ErreurEs::simple(GenreEs::DonneesInvalides, "lzma"));
            if (s_.avail_out == t.size() && fin_ && s_.avail_in == 0)
                return std::unexpected(ErreurEs::simple(GenreEs::FinInattendue, "eof"));
        }
        return t.size() - s_.avail_out;
    }

private:
    Lecteur& entree_;
    lzma_stream s_ = LZMA_STREAM_INIT;
    std::uint8_t tampon_[4096];
    bool ok_ = false, fin_ = false, fini_ = false;
};

// Output until the end, an error or the cap; true when it ended without error.
bool tout_lire(Lecteur& l, std::string& sortie) {
    std::uint8_t t[65536];
    while (sortie.size() < sortie_max) {
        auto n = l.lire(t);
        if (!n) return false;
        if (*n == 0) return true;
        sortie.append(reinterpret_cast<const char*>(t), *n);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    if (taille < 2) return 0;
    const std::uint32_t dict = 4096u << (donnees[0] % 10);
    const unsigned fils = 2 + donnees[1] % 3;
    const std::span<const std::uint8_t> flux(donnees + 2, taille - 2);

    FluxMemoire a(flux);
    LecteurUnFil un(a, dict);
    std::string attendu;
    const bool sain = tout_lire(un, attendu);

    FluxMemoire b(flux);
    auto blocs = sz::lecteur_lzma2_blocs(b, dict, fils, [dict](Lecteur& e) -> sz::ResultatSz<std::unique_ptr<Lecteur>> {
        return std::make_unique<LecteurUnFil>(e, dict);
    });
    std::string obtenu;
    const bool sain_blocs = tout_lire(*blocs, obtenu);

    if (sain != sain_blocs) std::abort();
    if (attendu.size() >= sortie_max || obtenu.size() >= sortie_max) return 0;
    // On failure the bytes before it may stop at another step: one is a prefix of the other.
    const std::size_t n = std::min(attendu.size(), obtenu.size());
    if (std::memcmp(attendu.data(), obtenu.data(), n) != 0) std::abort();
    if (sain && attendu != obtenu) std::abort();
    return 0;
}
