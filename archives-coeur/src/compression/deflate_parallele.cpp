#include "archives_coeur/compression/deflate_parallele.hpp"
#include "archives_coeur/base/flux.hpp"

#include <algorithm>
#include <sched.h>
#include <zlib.h>

namespace zizuze::archives {

ResultatEs<MembreCompresse> compresser_membre(const std::filesystem::path& chemin, int niveau,
                                              std::uint64_t maximum, ControleTache& controle) {
    auto f = FichierLecture::ouvrir_source(chemin);
    if (!f) return std::unexpected(f.error());
    std::vector<std::uint8_t> brut;
    std::size_t lu = 0;
    std::uint64_t comptes = 0;
    for (;;) {
        if (!verifier_pause_annulation(controle)) return std::unexpected(erreur_annulation());
        if (brut.size() - lu < taille_morceau) brut.resize(lu + taille_morceau);
        auto n = (*f)->lire(std::span<std::uint8_t>(brut.data() + lu, taille_morceau));
        if (!n) return std::unexpected(n.error());
        if (*n == 0) break;
        lu += *n;
        if (lu > maximum) {
            // Counted once, by the streaming writer that reads it again.
            controle.octets_faits.fetch_sub(comptes, std::memory_order_relaxed);
            MembreCompresse m;
            m.trop_grand = true;
            return m;
        }
        controle.octets_faits.fetch_add(*n, std::memory_order_relaxed);
        comptes += *n;
    }
    MembreCompresse m;
    m.taille = lu;
    m.crc = static_cast<std::uint32_t>(crc32_z(0, brut.data(), lu));
    // The same stream the sequential writer makes: raw deflate, window 15, memory level 8.
    z_stream z{};
    if (deflateInit2(&z, std::clamp(niveau, 1, 9), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::unexpected(ErreurEs::simple(GenreEs::Autre, "deflate indisponible"));
    m.flux.resize(deflateBound(&z, static_cast<uLong>(lu)));
    z.next_in = brut.data();
    z.avail_in = static_cast<uInt>(lu);
    z.next_out = m.flux.data();
    z.avail_out = static_cast<uInt>(m.flux.size());
    const int r = deflate(&z, Z_FINISH);
    m.flux.resize(m.flux.size() - z.avail_out);
    deflateEnd(&z);
    if (r != Z_STREAM_END) return std::unexpected(ErreurEs::simple(GenreEs::Autre, "deflate : erreur interne"));
    return m;
}

unsigned fils_disponibles() {
    cpu_set_t ensemble;
    CPU_ZERO(&ensemble);
    int n = ::sched_getaffinity(0, sizeof ensemble, &ensemble) == 0 ? CPU_COUNT(&ensemble) : 1;
    return static_cast<unsigned>(std::clamp(n, 1, 8));
}

PoolTaches::PoolTaches(unsigned fils) {
    try {
        for (unsigned i = 0; i < fils; ++i) fils_.emplace_back([this] { boucle(); });
    } catch (...) {
        // The threads already started are stopped before the failure goes up.
        {
            std::lock_guard garde(verrou_);
            fin_ = true;
        }
        signal_.notify_all();
        for (auto& f : fils_) f.join();
        throw;
    }
}

PoolTaches::~PoolTaches() {
    {
        std::lock_guard garde(verrou_);
        fin_ = true;
    }
    signal_.notify_all();
    for (auto& f : fils_) f.join();
}

void PoolTaches::soumettre(std::function<void()> tache) {
    {
        std::lock_guard garde(verrou_);
        file_.push_back(std::move(tache));
    }
    signal_.notify_one();
}

void PoolTaches::boucle() {
    for (;;) {
        std::function<void()> tache;
        {
            std::unique_lock garde(verrou_);
            signal_.wait(garde, [this] { return fin_ || !file_.empty(); });
            if (file_.empty()) return;
            tache = std::move(file_.front());
            file_.pop_front();
        }
        tache();
    }
}

} // namespace zizuze::archives
