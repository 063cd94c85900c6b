#include "archives_coeur/7z/lzma2_blocs.hpp"
#include "archives_coeur/compression/deflate_parallele.hpp"
#include "archives_coeur/compression/lzma_decodeur.hpp"
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

namespace zizuze::archives::sz {
namespace {

constexpr std::size_t pas_decodage = 1 << 20;     // output handed over by steps while decoding
constexpr std::uint64_t bloc_min = 4ULL << 20;    // closer resets stay in one block
constexpr std::uint64_t bloc_max = 256ULL << 20;  // past this, the one-thread decoder goes on

ErreurEs memoire() { return vers_es(ErreurSz{ErreurSz::Genre::Memoire, {}, {}}); }

// Output and packed bytes of blocks held at once: a few blocks, never a large share of memory.
std::uint64_t budget_memoire() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), taille = ::sysconf(_SC_PAGESIZE);
    const std::uint64_t ram = pages > 0 && taille > 0 ? std::uint64_t(pages) * std::uint64_t(taille) : 0;
    return std::clamp<std::uint64_t>(ram / 8, 2 * bloc_max, 1ULL << 30);
}

// Memory of a block, mapped at its largest size and touched only as far as used: huge
// pages when the system grants them, as page faults would cost more than the copies.
class Zone {
public:
    Zone() = default;
    explicit Zone(std::size_t taille) {
        void* p = ::mmap(nullptr, taille, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return;
        ::madvise(p, taille, MADV_HUGEPAGE);
        octets_ = static_cast<std::uint8_t*>(p);
        taille_ = taille;
    }
    Zone(Zone&& z) noexcept : octets_(std::exchange(z.octets_, nullptr)), taille_(std::exchange(z.taille_, 0)) {}
    Zone& operator=(Zone&& z) noexcept {
        std::swap(octets_, z.octets_);
        std::swap(taille_, z.taille_);
        return *this;
    }
    ~Zone() {
        if (octets_) ::munmap(octets_, taille_);
    }
    std::uint8_t* data() const { return octets_; }
    std::size_t capacite() const { return taille_; }

private:
    std::uint8_t* octets_ = nullptr;
    std::size_t taille_ = 0;
};

struct Bloc {
    Zone compresse;          // whole chunks, then the end mark
    std::size_t taille_compresse = 0;
    std::uint64_t taille = 0;  // output, summed from the chunk headers
    Zone sortie;
    std::size_t lus = 0;  // reader's side only
    // Under the reader's lock, written by the decoding thread.
    std::size_t prets = 0;
    bool fini = false;
    std::optional<ErreurEs> erreur;
};

// The packed stream read by large pieces; an error of the input is kept until reached.
class Source final : public Lecteur {
public:
    explicit Source(Lecteur& entree) : entree_(entree), tampon_(1 << 20) {}

    // Next byte, nothing at the end of the input or on its error (kept for `lire`).
    std::optional<std::uint8_t> octet() {
        if (debut_ == fin_ && !remplir()) return std::nullopt;
        return tampon_.data()[debut_++];
    }

    // Copies up to n bytes; fewer only at the end of the input or on its error.
    std::size_t copier(std::uint8_t* cible, std::size_t n) {
        std::size_t fait = 0;
        while (fait < n) {
            if (debut_ == fin_ && !remplir()) break;
            const std::size_t k = std::min(n - fait, fin_ - debut_);
            std::memcpy(cible + fait, tampon_.data() + debut_, k);
            debut_ += k;
            fait += k;
        }
        return fait;
    }

    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (erreur_) {
            ErreurEs e = std::move(*erreur_);
            erreur_.reset();
            return std::unexpected(std::move(e));
        }
        if (debut_ == fin_) return entree_.lire(t);
        const std::size_t k = std::min(t.size(), fin_ - debut_);
        std::memcpy(t.data(), tampon_.data() + debut_, k);
        debut_ += k;
        return k;
    }

private:
    bool remplir() {
        if (erreur_ || fin_entree_) return false;
        auto n = entree_.lire(tampon_);
        if (!n) {
            erreur_ = n.error();
            return false;
        }
        if (*n == 0) {
            fin_entree_ = true;
            return false;
        }
        debut_ = 0;
        fin_ = *n;
        return true;
    }

    Lecteur& entree_;
    TamponBrut tampon_;
    std::size_t debut_ = 0, fin_ = 0;
    bool fin_entree_ = false;
    std::optional<ErreurEs> erreur_;
};

// Bytes already taken from the stream, then the rest of it.
class LecteurReste final : public Lecteur {
public:
    LecteurReste(std::vector<std::uint8_t> debut, Lecteur& suite) : debut_(std::move(debut)), suite_(suite) {}
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (lus_ == debut_.size()) return suite_.lire(t);
        const std::size_t k = std::min(t.size(), debut_.size() - lus_);
        std::memcpy(t.data(), debut_.data() + lus_, k);
        lus_ += k;
        return k;
    }

private:
    std::vector<std::uint8_t> debut_;
    std::size_t lus_ = 0;
    Lecteur& suite_;
};

class LecteurLzma2Blocs final : public Lecteur {
public:
    LecteurLzma2Blocs(Lecteur& entree, std::uint32_t dictionnaire, unsigned fils, DecodeurSequentiel sequentiel)
        : source_(entree), dictionnaire_(dictionnaire), fils_(fils), budget_(budget_memoire()),
          fabrique_(std::move(sequentiel)), pool_(std::make_unique<PoolTaches>(fils)) {}

    ~LecteurLzma2Blocs() override {
        arret_.store(true, std::memory_order_relaxed);
        pool_.reset();  // joined while the blocks and the lock still live
    }

    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (t.empty()) return 0;
        for (;;) {
            if (sequentiel_) return sequentiel_->lire(t);
            if (echec_) return std::unexpected(*echec_);
            decouper();
            if (file_.empty()) {
                if (!reprise_) return 0;
                reste_ = std::make_unique<LecteurReste>(std::move(*reprise_), source_);
                reprise_.reset();
                auto s = fabrique_(*reste_);
                if (!s) {
                    echec_ = vers_es(s.error());
                    continue;
                }
                sequentiel_ = std::move(*s);
                continue;
            }
            Bloc& b = *file_.front();
            std::unique_lock garde(verrou_);
            signal_.wait(garde, [&] { return b.prets > b.lus || b.fini; });
            if (b.prets > b.lus) {
                const std::size_t k = std::min(t.size(), b.prets - b.lus);
                garde.unlock();
                std::memcpy(t.data(), b.sortie.data() + b.lus, k);
                b.lus += k;
                return k;
            }
            if (b.erreur) {
                echec_ = b.erreur;
                continue;
            }
            garde.unlock();
            memoire_ -= b.taille + b.taille_compresse;
            file_.pop_front();
        }
    }

private:
    enum class Issue : std::uint8_t { Chunk, Fin, Anomalie };

    // The next chunk header in entete_ (control byte first), unless the stream ends or
    // cannot be cut there.
    Issue lire_entete() {
        if (entete_n_ == 0) {
            auto c = source_.octet();
            if (!c) return Issue::Anomalie;
            entete_[0] = *c;
            entete_n_ = 1;
        }
        const std::uint8_t c = entete_[0];
        if (c == 0) return Issue::Fin;
        std::size_t longueur;
        if (c == 1 || c == 2) longueur = 3;
        else if (c >= 0x80) longueur = c >= 0xC0 ? 6 : 5;
        else return Issue::Anomalie;
        while (entete_n_ < longueur) {
            auto o = source_.octet();
            if (!o) return Issue::Anomalie;
            entete_[entete_n_++] = *o;
        }
        return Issue::Chunk;
    }

    // Reads ahead whole blocks and hands them to the threads, within the memory budget.
    void decouper() {
        while (!fin_decoupage_ && file_.size() < fils_ + 1 && (file_.empty() || memoire_ < budget_)) {
            auto b = std::make_shared<Bloc>();
            b->compresse = Zone(bloc_max + entete_.size() + 1 + marge_lzma);
            if (b->compresse.capacite() == 0) {
                reprendre(*b);
                return;
            }
            std::uint8_t* const z = b->compresse.data();
            bool clos = false;
            while (!clos) {
                const Issue issue = lire_entete();
                if (issue == Issue::Fin) {
                    fin_decoupage_ = true;
                    clos = true;
                    break;
                }
                if (issue == Issue::Anomalie) {
                    reprendre(*b);
                    break;
                }
                const std::uint8_t c = entete_[0];
                const bool remise = c == 1 || c >= 0xE0;
                std::uint64_t sortie, paquet;
                if (c < 0x80) {
                    sortie = paquet = (std::uint64_t(entete_[1]) << 8 | entete_[2]) + 1;
                } else {
                    sortie = (std::uint64_t(c & 0x1F) << 16 | std::uint64_t(entete_[1]) << 8 | entete_[2]) + 1;
                    paquet = (std::uint64_t(entete_[3]) << 8 | entete_[4]) + 1;
                }
                if (remise && b->taille >= bloc_min) {
                    clos = true;  // this chunk opens the next block
                    break;
                }
                if (b->taille + sortie > bloc_max || b->taille_compresse + entete_n_ + paquet > bloc_max) {
                    reprendre(*b);
                    break;
                }
                std::memcpy(z + b->taille_compresse, entete_.data(), entete_n_);
                b->taille_compresse += entete_n_;
                entete_n_ = 0;
                const std::size_t copie = source_.copier(z + b->taille_compresse, paquet);
                b->taille_compresse += copie;
                if (copie < paquet) {
                    reprendre(*b);
                    break;
                }
                b->taille += sortie;
            }
            if (!clos) return;
            if (b->taille_compresse == 0) continue;
            z[b->taille_compresse++] = 0;
            memoire_ += b->taille + b->taille_compresse;
            file_.push_back(b);
            pool_->soumettre([this, b] { decoder(*b); });
        }
    }

    // The stream goes on with the one-thread decoder from the start of block b.
    void reprendre(Bloc& b) {
        std::vector<std::uint8_t> debut(b.compresse.data(), b.compresse.data() + b.taille_compresse);
        debut.insert(debut.end(), entete_.begin(), entete_.begin() + entete_n_);
        entete_n_ = 0;
        reprise_ = std::move(debut);
        fin_decoupage_ = true;
    }

    void decoder(Bloc& b) {
        std::optional<ErreurEs> erreur;
        // Nothing before the block's first reset is ever referred to.
        const auto dict = static_cast<std::uint32_t>(
            std::max<std::uint64_t>(std::min<std::uint64_t>(dictionnaire_, b.taille), 4096));
        // The output is the decoder's window; the margin takes its widest copies.
        Zone zone(static_cast<std::size_t>(b.taille) + marge_lzma);
        std::uint8_t* const sortie = zone.data();
        if (sortie == nullptr) {
            erreur = memoire();
        } else {
            {
                std::lock_guard garde(verrou_);
                b.sortie = std::move(zone);
            }
            DecodeurLzma2Plat d(b.compresse.data(), b.taille_compresse, sortie, static_cast<std::size_t>(b.taille), dict);
            while (!arret_.load(std::memory_order_relaxed)) {
                const auto r = d.avancer(d.produits() + pas_decodage);
                {
                    std::lock_guard garde(verrou_);
                    b.prets = d.produits();
                }
                signal_.notify_all();
                if (!r) {
                    erreur = r.error();
                    break;
                }
                if (*r) {
                    if (d.produits() != b.taille) erreur = lzma_invalide();
                    break;
                }
            }
        }
        b.compresse = Zone();  // its packed bytes are no longer needed
        {
            std::lock_guard garde(verrou_);
            b.fini = true;
            b.erreur = std::move(erreur);
        }
        signal_.notify_all();
    }
    Source source_;
    const std::uint32_t dictionnaire_;
    const unsigned fils_;
    const std::uint64_t budget_;
    DecodeurSequentiel fabrique_;
    std::array<std::uint8_t, 6> entete_{};
    std::size_t entete_n_ = 0;
    bool fin_decoupage_ = false;
    std::deque<std::shared_ptr<Bloc>> file_;
    std::uint64_t memoire_ = 0;
    std::optional<std::vector<std::uint8_t>> reprise_;
    std::unique_ptr<LecteurReste> reste_;
    std::unique_ptr<Lecteur> sequentiel_;
    std::optional<ErreurEs> echec_;
    std::mutex verrou_;
    std::condition_variable signal_;
    std::atomic<bool> arret_{false};
    std::unique_ptr<PoolTaches> pool_;
};

} // namespace

std::unique_ptr<Lecteur> lecteur_lzma2_blocs(Lecteur& entree, std::uint32_t dictionnaire, unsigned fils,
                                             DecodeurSequentiel sequentiel) {
    try {
        return std::make_unique<LecteurLzma2Blocs>(entree, dictionnaire, std::max(fils, 1u), std::move(sequentiel));
    } catch (const std::system_error&) {
        return nullptr;  // no thread to spare
    }
}

} // namespace zizuze::archives::sz
