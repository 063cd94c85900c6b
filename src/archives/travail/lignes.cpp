#include "archives/travail/lignes.hpp"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace zizuze::archives {

LecteurLignes::LecteurLignes(int fd, std::size_t taille_tampon) : fd_(fd), tampon_(taille_tampon) {}

LecteurLignes::LecteurLignes(LecteurLignes&& autre) noexcept
    : fd_(std::exchange(autre.fd_, -1)), proprietaire_(autre.proprietaire_), tampon_(std::move(autre.tampon_)),
      debut_(autre.debut_), fin_(autre.fin_)
{
}

LecteurLignes::~LecteurLignes()
{
    if (proprietaire_ && fd_ >= 0)
        ::close(fd_);
}

std::expected<std::optional<std::string>, int> LecteurLignes::lire()
{
    std::string ligne;
    for (;;) {
        if (debut_ < fin_) {
            const char* d = tampon_.data() + debut_;
            const void* lf = std::memchr(d, '\n', fin_ - debut_);
            std::size_t n = lf ? static_cast<const char*>(lf) - d + 1 : fin_ - debut_;
            ligne.append(d, n);
            debut_ += n;
            if (lf)
                return ligne;
        }
        ssize_t r = ::read(fd_, tampon_.data(), tampon_.size());
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(errno);
        }
        if (r == 0) {
            if (ligne.empty())
                return std::optional<std::string>();
            return ligne;
        }
        debut_ = 0;
        fin_ = static_cast<std::size_t>(r);
    }
}

bool LecteurLignes::ligne_en_tampon() const
{
    return debut_ < fin_ && std::memchr(tampon_.data() + debut_, '\n', fin_ - debut_) != nullptr;
}

std::string sans_fin_de_ligne(std::string ligne)
{
    if (!ligne.empty() && ligne.back() == '\n') {
        ligne.pop_back();
        if (!ligne.empty() && ligne.back() == '\r')
            ligne.pop_back();
    }
    return ligne;
}

} // namespace zizuze::archives
