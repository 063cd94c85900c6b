// Hostile LZMA and LZMA2 streams through the engine's decoder beside liblzma: the same
// bytes out, and a failure exactly when liblzma fails.
// Input: mode, LZMA properties byte, dictionary, 2 bytes of known size, then the stream.
#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/compression/lzma_decodeur.hpp"

#include <lzma.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace zizuze::archives;

namespace {

constexpr std::size_t sortie_max = 1u << 20;

enum Mode { Lzma1Marque, Lzma1Taille, Lzma2, Lzma2Plat };

struct Issue {
    bool ok = false;
    std::string sortie;
};

Issue liblzma(Mode mode, sz::ProprietesLzma p, std::uint32_t dict, std::uint64_t taille, std::span<const std::uint8_t> flux) {
    lzma_options_lzma o{};
    o.lc = p.lc;
    o.lp = p.lp;
    o.pb = p.pb;
    o.dict_size = dict;
    lzma_filter f[2] = {{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (mode == Lzma1Marque) f[0].id = LZMA_FILTER_LZMA1;
    if (mode == Lzma1Taille) {
        f[0].id = LZMA_FILTER_LZMA1EXT;
        o.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        o.ext_size_low = static_cast<std::uint32_t>(taille);
        o.ext_size_high = 0;
    }
    Issue i;
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&s, f) != LZMA_OK) std::abort();
    i.sortie.resize(sortie_max);
    s.next_in = flux.data();
    s.avail_in = flux.size();
    s.next_out = reinterpret_cast<std::uint8_t*>(i.sortie.data());
    s.avail_out = sortie_max;
    const lzma_ret r = lzma_code(&s, LZMA_FINISH);
    i.sortie.resize(sortie_max - s.avail_out);
    i.ok = r == LZMA_STREAM_END;
    lzma_end(&s);
    return i;
}

Issue notre(Mode mode, sz::ProprietesLzma p, std::uint32_t dict, std::uint64_t taille, std::span<const std::uint8_t> flux) {
    Issue i;
    if (mode == Lzma2Plat) {
        std::vector<std::uint8_t> entree(flux.begin(), flux.end());
        entree.resize(flux.size() + sz::marge_lzma);
        i.sortie.resize(sortie_max + sz::marge_lzma);
        sz::DecodeurLzma2Plat d(entree.data(), flux.size(), reinterpret_cast<std::uint8_t*>(i.sortie.data()), sortie_max, dict);
        std::size_t fait = 0;
        for (;;) {
            auto r = d.avancer(fait + 65536);
            fait = d.produits();
            if (!r || *r) {
                i.ok = r.has_value();
                break;
            }
        }
        i.sortie.resize(d.produits());
        return i;
    }
    FluxMemoire m(flux);
    auto l = mode == Lzma2 ? sz::lecteur_lzma2(m, dict)
                           : sz::lecteur_lzma1(m, p, dict, mode == Lzma1Taille ? std::optional<std::uint64_t>(taille) : std::nullopt);
    if (!l) std::abort();
    std::uint8_t t[30000];
    while (i.sortie.size() < sortie_max) {
        auto n = (*l)->lire(std::span<std::uint8_t>(t, std::min(sizeof t, sortie_max - i.sortie.size())));
        if (!n) return i;
        if (*n == 0) {
            i.ok = true;
            break;
        }
        i.sortie.append(reinterpret_cast<const char*>(t), *n);
    }
    return i;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    if (taille < 5) return 0;
    const auto mode = static_cast<Mode>(donnees[0] % 4);
    const auto p = sz::proprietes_lzma(donnees[1]);
    if (!p) return 0;  // refused before any byte is read
    const std::uint32_t dict = 4096u << (donnees[2] % 8);
    const std::uint64_t connue = std::uint64_t(donnees[3]) << 8 | donnees[4];
    const std::span<const std::uint8_t> flux(donnees + 5, taille - 5);

    const Issue ref = liblzma(mode, *p, dict, connue, flux);
    const Issue n = notre(mode, *p, dict, connue, flux);
    const bool tronque = ref.sortie.size() >= sortie_max || n.sortie.size() >= sortie_max;
    // The bytes before a failure may stop at another symbol: one is a prefix of the other.
    const std::size_t k = std::min(ref.sortie.size(), n.sortie.size());
    if (std::memcmp(ref.sortie.data(), n.sortie.data(), k) != 0) std::abort();
    if (tronque) return 0;
    if (ref.ok != n.ok) std::abort();
    if (ref.ok && ref.sortie != n.sortie) std::abort();
    return 0;
}
