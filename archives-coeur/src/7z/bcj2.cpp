// BCJ2: x86 CALL and JMP targets moved to their own streams, a range coder saying which
// E8/E9/Jcc bytes were converted. Decoded as a stream, four inputs to one output.
#include "archives_coeur/7z/codeurs.hpp"

#include <cstring>

namespace zizuze::archives::sz {
namespace {

class SourceOctets {
public:
    explicit SourceOctets(Lecteur& l) : l_(l), tampon_(1 << 16) {}
    // The next byte, or -1 at the end.
    ResultatEs<int> octet() {
        if (d_ == f_) {
            auto n = l_.lire(tampon_);
            if (!n) return std::unexpected(n.error());
            if (*n == 0) return -1;
            d_ = 0;
            f_ = *n;
        }
        return tampon_[d_++];
    }
    bool vide() const { return d_ == f_; }

private:
    Lecteur& l_;
    std::vector<std::uint8_t> tampon_;
    std::size_t d_ = 0, f_ = 0;
};

class LecteurBcj2 final : public Lecteur {
public:
    LecteurBcj2(Lecteur& principal, Lecteur& appels, Lecteur& sauts, Lecteur& selecteurs)
        : principal_(principal), appels_(appels), sauts_(sauts), selecteurs_(selecteurs) {
        for (auto& p : probas_) p = 1024;
    }

    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        std::size_t n = 0;
        while (n < t.size()) {
            if (attente_ > 0) {
                t[n++] = en_attente_[4 - attente_--];
                continue;
            }
            auto b = principal_.octet();
            if (!b) return std::unexpected(b.error());
            if (*b < 0) break;
            const auto o = static_cast<std::uint8_t>(*b);
            t[n++] = o;
            ++position_;
            const bool saut = (o & 0xFE) == 0xE8 || (precedent_ == 0x0F && (o & 0xF0) == 0x80);
            if (!saut) {
                precedent_ = o;
                continue;
            }
            if (!init_) {
                code_ = 0;
                intervalle_ = 0xFFFFFFFF;
                for (int i = 0; i < 5; ++i) {
                    auto c = selecteur();
                    if (!c) return std::unexpected(c.error());
                    code_ = (code_ << 8) | *c;
                }
                init_ = true;
            }
            std::uint16_t& p = probas_[o == 0xE8 ? precedent_ : o == 0xE9 ? 256 : 257];
            const std::uint32_t borne = (intervalle_ >> 11) * p;
            bool converti;
            if (code_ < borne) {
                intervalle_ = borne;
                p = static_cast<std::uint16_t>(p + ((2048 - p) >> 5));
                converti = false;
            } else {
                intervalle_ -= borne;
                code_ -= borne;
                p = static_cast<std::uint16_t>(p - (p >> 5));
                converti = true;
            }
            if (intervalle_ < (1u << 24)) {
                auto c = selecteur();
                if (!c) return std::unexpected(c.error());
                intervalle_ <<= 8;
                code_ = (code_ << 8) | *c;
            }
            if (!converti) {
                precedent_ = o;
                continue;
            }
            SourceOctets& s = o == 0xE8 ? appels_ : sauts_;
            std::uint32_t cible = 0;
            for (int i = 0; i < 4; ++i) {
                auto c = s.octet();
                if (!c) return std::unexpected(c.error());
                if (*c < 0) return std::unexpected(vers_es(ErreurSz::autre("bcj2 : flux de sauts incomplet (eof)")));
                cible = (cible << 8) | static_cast<std::uint32_t>(*c);
            }
            const std::uint32_t rel = cible - (position_ + 4);
            for (int i = 0; i < 4; ++i) en_attente_[i] = static_cast<std::uint8_t>(rel >> (8 * i));
            attente_ = 4;
            position_ += 4;
            precedent_ = static_cast<std::uint8_t>(rel >> 24);
        }
        return n;
    }

private:
    ResultatEs<std::uint32_t> selecteur() {
        auto c = selecteurs_.octet();
        if (!c) return std::unexpected(c.error());
        if (*c < 0) return std::unexpected(vers_es(ErreurSz::autre("bcj2 : flux de sélection incomplet (eof)")));
        return static_cast<std::uint32_t>(*c);
    }

    SourceOctets principal_, appels_, sauts_, selecteurs_;
    std::uint16_t probas_[258];
    std::uint32_t code_ = 0, intervalle_ = 0, position_ = 0;
    std::uint8_t precedent_ = 0;
    std::uint8_t en_attente_[4] = {};
    int attente_ = 0;
    bool init_ = false;
};

} // namespace

std::unique_ptr<Lecteur> lecteur_bcj2(Lecteur& principal, Lecteur& appels, Lecteur& sauts, Lecteur& selecteurs) {
    return std::make_unique<LecteurBcj2>(principal, appels, sauts, selecteurs);
}

} // namespace zizuze::archives::sz
