// 7z AES-256: CBC with the key derived from the password by iterated SHA-256.
#include "archives_coeur/7z/codeurs.hpp"

#include <openssl/evp.h>

#include <cstring>

namespace zizuze::archives::sz {
namespace {

class LecteurAes final : public Lecteur {
public:
    LecteurAes(Lecteur& entree, const std::array<std::uint8_t, 32>& cle, const std::array<std::uint8_t, 16>& iv)
        : entree_(entree), ctx_(EVP_CIPHER_CTX_new()), chiffre_(1 << 16), clair_((1 << 16) + 16) {
        ok_ = ctx_ && EVP_DecryptInit_ex(ctx_, EVP_aes_256_cbc(), nullptr, cle.data(), iv.data()) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx_, 0) == 1;
    }
    ~LecteurAes() override { EVP_CIPHER_CTX_free(ctx_); }
    bool ok() const { return ok_; }

    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        while (debut_ == fin_) {
            if (fini_) return 0;
            // Whole blocks only: keep a partial block for the next read.
            auto n = entree_.lire(std::span<std::uint8_t>(chiffre_.data() + garde_, chiffre_.size() - garde_));
            if (!n) return std::unexpected(n.error());
            if (*n == 0) {
                if (garde_ != 0) return std::unexpected(vers_es(ErreurSz::autre("données chiffrées incomplètes (eof)")));
                fini_ = true;
                return 0;
            }
            const std::size_t total = garde_ + *n, entier = total / 16 * 16;
            int sortie = 0;
            if (entier > 0 &&
                EVP_DecryptUpdate(ctx_, clair_.data(), &sortie, chiffre_.data(), static_cast<int>(entier)) != 1)
                return std::unexpected(vers_es(ErreurSz::autre("déchiffrement aes")));
            garde_ = total - entier;
            std::memmove(chiffre_.data(), chiffre_.data() + entier, garde_);
            debut_ = 0;
            fin_ = static_cast<std::size_t>(sortie);
        }
        const std::size_t k = std::min(t.size(), fin_ - debut_);
        std::memcpy(t.data(), clair_.data() + debut_, k);
        debut_ += k;
        return k;
    }

private:
    Lecteur& entree_;
    EVP_CIPHER_CTX* ctx_;
    std::vector<std::uint8_t> chiffre_, clair_;
    std::size_t garde_ = 0, debut_ = 0, fin_ = 0;
    bool ok_ = false, fini_ = false;
};

} // namespace

ResultatSz<ParametresAes> lire_parametres_aes(std::span<const std::uint8_t> p) {
    ParametresAes r;
    if (p.empty()) return std::unexpected(ErreurSz::autre("propriétés aes invalides"));
    const std::uint8_t b0 = p[0];
    r.puissance = b0 & 0x3F;
    if ((b0 & 0xC0) == 0) {
        if (p.size() != 1) return std::unexpected(ErreurSz::autre("propriétés aes invalides"));
        return r;
    }
    if (p.size() < 2) return std::unexpected(ErreurSz::autre("propriétés aes invalides"));
    const std::size_t sel = ((b0 >> 7) & 1u) + (p[1] >> 4u), iv = ((b0 >> 6) & 1u) + (p[1] & 0x0Fu);
    if (p.size() != 2 + sel + iv) return std::unexpected(ErreurSz::autre("propriétés aes invalides"));
    r.sel.assign(p.begin() + 2, p.begin() + 2 + static_cast<std::ptrdiff_t>(sel));
    std::memcpy(r.iv.data(), p.data() + 2 + sel, iv);
    return r;
}

std::vector<std::uint8_t> ecrire_parametres_aes(const ParametresAes& p) {
    // Salt and IV of 16 bytes each: both "extra" bits set, 15 in each nibble.
    std::vector<std::uint8_t> o = {static_cast<std::uint8_t>(p.puissance | 0xC0), 0xFF};
    // GCC 12 at -O2 bounds the reallocating insertion by the two-byte vector it starts from
    // (false -Warray-bounds / -Wstringop-overread, GCC bug 106199).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    o.insert(o.end(), p.sel.begin(), p.sel.end());
    o.insert(o.end(), p.iv.begin(), p.iv.end());
#pragma GCC diagnostic pop
    return o;
}

std::array<std::uint8_t, 32> deriver_cle_7z(unsigned puissance, std::span<const std::uint8_t> sel,
                                            std::span<const std::uint8_t> mdp) {
    std::array<std::uint8_t, 32> cle{};
    if (puissance == 0x3F) {
        std::size_t k = 0;
        for (auto b : sel)
            if (k < 32) cle[k++] = b;
        for (auto b : mdp)
            if (k < 32) cle[k++] = b;
        return cle;
    }
    // The rounds are hashed in batches: the same bytes as one update per round, far fewer calls.
    const std::size_t tour = sel.size() + mdp.size() + 8;
    const std::uint64_t tours = std::uint64_t(1) << puissance;
    const std::size_t par_lot = std::max<std::size_t>(1, 65536 / tour);
    std::vector<std::uint8_t> lot(par_lot * tour);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    std::uint64_t i = 0;
    while (i < tours) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(par_lot, tours - i));
        std::uint8_t* p = lot.data();
        for (std::size_t k = 0; k < n; ++k, ++i) {
            if (!sel.empty()) std::memcpy(p, sel.data(), sel.size());
            p += sel.size();
            if (!mdp.empty()) std::memcpy(p, mdp.data(), mdp.size());
            p += mdp.size();
            for (int b = 0; b < 8; ++b) *p++ = static_cast<std::uint8_t>(i >> (8 * b));
        }
        EVP_DigestUpdate(ctx, lot.data(), static_cast<std::size_t>(p - lot.data()));
    }
    unsigned int l = 0;
    EVP_DigestFinal_ex(ctx, cle.data(), &l);
    EVP_MD_CTX_free(ctx);
    return cle;
}

ResultatSz<std::array<std::uint8_t, 32>> CacheCles::cle(unsigned puissance, std::span<const std::uint8_t> sel) {
    if (!mdp_) return std::unexpected(ErreurSz{ErreurSz::Genre::MotDePasseRequis, {}, {}});
    if (puissance > puissance_aes_max && puissance != 0x3F)
        return std::unexpected(ErreurSz{ErreurSz::Genre::Methode, "coût de dérivation aes trop élevé", {}});
    auto k = std::make_pair(puissance, std::vector<std::uint8_t>(sel.begin(), sel.end()));
    if (auto it = cles_.find(k); it != cles_.end()) return it->second;
    auto c = deriver_cle_7z(puissance, sel, *mdp_);
    cles_.emplace(std::move(k), c);
    return c;
}

ResultatSz<std::unique_ptr<Lecteur>> lecteur_aes(Lecteur& entree, std::span<const std::uint8_t> proprietes,
                                                 CacheCles& cles) {
    auto p = lire_parametres_aes(proprietes);
    if (!p) return std::unexpected(p.error());
    auto cle = cles.cle(p->puissance, p->sel);
    if (!cle) return std::unexpected(cle.error());
    auto l = std::make_unique<LecteurAes>(entree, *cle, p->iv);
    if (!l->ok()) return std::unexpected(ErreurSz::autre("aes indisponible"));
    return l;
}

} // namespace zizuze::archives::sz
