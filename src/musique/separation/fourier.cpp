#include "musique/separation/fourier.hpp"

#include <cstdlib>
#include <new>

#include <kiss_fft.h>

namespace zizuze::musique::separation {

static_assert(sizeof(kiss_fft_cpx) == sizeof(std::complex<float>), "kiss_fft_scalar doit être float");

struct PlanFourier::Etat {
    kiss_fft_cfg cfg;
};

PlanFourier::PlanFourier(std::size_t taille, bool inverse) : taille_(taille)
{
    kiss_fft_cfg cfg = kiss_fft_alloc(static_cast<int>(taille), inverse ? 1 : 0, nullptr, nullptr);
    if (!cfg)
        throw std::bad_alloc();
    etat_ = new Etat{cfg};
}

PlanFourier::~PlanFourier()
{
    kiss_fft_free(etat_->cfg);
    delete etat_;
}

void PlanFourier::transformer(std::span<const std::complex<float>> entree, std::span<std::complex<float>> sortie) const
{
    if (entree.size() < taille_ || sortie.size() < taille_)
        std::abort();
    kiss_fft(etat_->cfg, reinterpret_cast<const kiss_fft_cpx*>(entree.data()), reinterpret_cast<kiss_fft_cpx*>(sortie.data()));
}

} // namespace zizuze::musique::separation
