// Complex FFT plans (KISS FFT, single precision, unnormalised), made once and reused; a plan
// only reads its tables, so one plan serves several threads with their own buffers.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <span>

namespace zizuze::musique::separation {

class PlanFourier {
public:
    PlanFourier(std::size_t taille, bool inverse);
    ~PlanFourier();
    PlanFourier(const PlanFourier&) = delete;
    PlanFourier& operator=(const PlanFourier&) = delete;

    std::size_t taille() const { return taille_; }
    // entree and sortie hold taille() values each and do not overlap.
    void transformer(std::span<const std::complex<float>> entree, std::span<std::complex<float>> sortie) const;

private:
    struct Etat;
    std::size_t taille_;
    Etat* etat_;
};

} // namespace zizuze::musique::separation
