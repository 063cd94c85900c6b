#include "plateforme/fil.hpp"

#include <cstring>
#include <pthread.h>

namespace zizuze::plateforme {

std::string nom_fil_court(std::string_view nom)
{
    if (nom.size() <= 15)
        return std::string(nom);
    size_t n = 15;
    // Step back over continuation bytes so a character is never cut in two.
    while (n > 0 && (static_cast<unsigned char>(nom[n]) & 0xC0) == 0x80)
        --n;
    return std::string(nom.substr(0, n));
}

void nommer_fil(std::string_view nom)
{
    pthread_setname_np(pthread_self(), nom_fil_court(nom).c_str());
}

struct Fil::Etat {
    pthread_t id{};
    bool joignable = false;
};

namespace {
struct Depart {
    std::string nom;
    std::function<void()> corps;
};

void* demarrer(void* p)
{
    std::unique_ptr<Depart> d(static_cast<Depart*>(p));
    nommer_fil(d->nom);
    d->corps();
    return nullptr;
}
} // namespace

Fil::Fil() = default;
Fil::Fil(Fil&& autre) noexcept = default;

Fil& Fil::operator=(Fil&& autre) noexcept
{
    if (this != &autre) {
        detacher();
        etat_ = std::move(autre.etat_);
        nom_ = std::move(autre.nom_);
    }
    return *this;
}

Fil::~Fil() { detacher(); }

std::expected<Fil, std::string> Fil::lancer(std::string nom, std::function<void()> corps, std::size_t taille_pile)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (taille_pile > 0)
        pthread_attr_setstacksize(&attr, taille_pile);
    auto depart = std::make_unique<Depart>(Depart{nom, std::move(corps)});
    Fil f;
    f.etat_ = std::make_unique<Etat>();
    f.nom_ = std::move(nom);
    int e = pthread_create(&f.etat_->id, &attr, demarrer, depart.get());
    pthread_attr_destroy(&attr);
    if (e != 0)
        return std::unexpected(std::string(std::strerror(e)));
    depart.release();
    f.etat_->joignable = true;
    return f;
}

bool Fil::joignable() const { return etat_ && etat_->joignable; }

void Fil::joindre()
{
    if (joignable()) {
        pthread_join(etat_->id, nullptr);
        etat_->joignable = false;
    }
}

void Fil::detacher()
{
    if (joignable()) {
        pthread_detach(etat_->id);
        etat_->joignable = false;
    }
}

} // namespace zizuze::plateforme
