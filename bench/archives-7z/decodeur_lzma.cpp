// The engine's LZMA2 decoder beside liblzma on the packed stream of a 7z made by 7zz (one
// LZMA2 stream right after the 32-byte signature header), in turn in the same process, on
// the processor time each takes. Prints "nous <s>" and "liblzma <s>", medians of 3 turns.
#include "archives_coeur/compression/lzma_decodeur.hpp"

#include <lzma.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

using namespace zizuze::archives;

namespace {

double temps_processeur() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec) + double(r.ru_utime.tv_usec) / 1e6;
}

class LecteurMemoire final : public Lecteur {
public:
    explicit LecteurMemoire(const std::vector<std::uint8_t>& o) : o_(o) {}
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        const std::size_t k = std::min(t.size(), o_.size() - lus_);
        if (k) std::memcpy(t.data(), o_.data() + lus_, k);
        lus_ += k;
        return k;
    }

private:
    const std::vector<std::uint8_t>& o_;
    std::size_t lus_ = 0;
};

// Whatever 7zz chose, no distance of its LZMA2 at level 5 reaches this.
constexpr std::uint32_t dictionnaire = 64u << 20;

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage : %s archive.7z\n", argv[0]);
        return 2;
    }
    std::ifstream f(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> a((std::istreambuf_iterator<char>(f)), {});
    // The stream's extent, from its chunk headers.
    std::size_t p = 32;
    std::uint64_t attendu = 0;
    while (p + 6 <= a.size() && a[p] != 0) {
        const std::uint8_t c = a[p];
        if (c < 0x80) {
            const std::size_t k = (std::size_t(a[p + 1]) << 8 | a[p + 2]) + 1;
            attendu += k;
            p += 3 + k;
        } else {
            attendu += (std::size_t(c & 0x1F) << 16 | std::size_t(a[p + 1]) << 8 | a[p + 2]) + 1;
            p += (c >= 0xC0 ? 6 : 5) + (std::size_t(a[p + 3]) << 8 | a[p + 4]) + 1;
        }
    }
    if (p >= a.size()) {
        std::fprintf(stderr, "pas de flux LZMA2 au début de l'archive\n");
        return 1;
    }
    const std::vector<std::uint8_t> flux(a.begin() + 32, a.begin() + static_cast<std::ptrdiff_t>(p) + 1);
    std::vector<std::uint8_t> t(1 << 20);
    std::vector<double> nous, reference;
    for (int tour = 0; tour < 3; ++tour) {
        double t0 = temps_processeur();
        LecteurMemoire m(flux);
        auto l = sz::lecteur_lzma2(m, dictionnaire);
        std::uint64_t n = 0;
        for (;;) {
            auto r = l ? (*l)->lire(t) : ResultatEs<std::size_t>(0);
            if (!r) break;
            if (*r == 0) break;
            n += *r;
        }
        nous.push_back(temps_processeur() - t0);
        if (n != attendu) {
            std::fprintf(stderr, "nous : %llu octets sur %llu\n", (unsigned long long)n, (unsigned long long)attendu);
            return 1;
        }

        t0 = temps_processeur();
        lzma_options_lzma o{};
        o.dict_size = dictionnaire;
        lzma_filter chaine[2] = {{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
        lzma_stream s = LZMA_STREAM_INIT;
        if (lzma_raw_decoder(&s, chaine) != LZMA_OK) return 1;
        s.next_in = flux.data();
        s.avail_in = flux.size();
        n = 0;
        lzma_ret r = LZMA_OK;
        while (r == LZMA_OK) {
            s.next_out = t.data();
            s.avail_out = t.size();
            r = lzma_code(&s, LZMA_RUN);
            n += t.size() - s.avail_out;
        }
        lzma_end(&s);
        reference.push_back(temps_processeur() - t0);
        if (r != LZMA_STREAM_END || n != attendu) return 1;
    }
    std::sort(nous.begin(), nous.end());
    std::sort(reference.begin(), reference.end());
    std::printf("nous %.3f\nliblzma %.3f\n", nous[1], reference[1]);
    return 0;
}
