#include "archives_coeur/base/flux.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zizuze::archives {

Resultat lire_exact(Lecteur& source, std::span<std::uint8_t> tampon) {
    auto n = source.lire_plein(tampon);
    if (!n) return std::unexpected(erreur_archive_depuis_es(n.error()));
    if (*n < tampon.size()) return std::unexpected(Tronquee{});
    return {};
}

ResultatEs<std::size_t> Lecteur::lire_plein(std::span<std::uint8_t> tampon) {
    std::size_t total = 0;
    while (total < tampon.size()) {
        auto n = lire(tampon.subspan(total));
        if (!n) {
            if (n.error().genre == GenreEs::Interrompu && n.error().texte() != marqueur_annulation)
                continue;
            return std::unexpected(n.error());
        }
        if (*n == 0) break;
        total += *n;
    }
    return total;
}

ResultatEs<void> Ecrivain::ecrire_tout(std::span<const std::uint8_t> octets) {
    while (!octets.empty()) {
        auto n = ecrire(octets);
        if (!n) {
            if (n.error().genre == GenreEs::Interrompu && n.error().texte() != marqueur_annulation)
                continue;
            return std::unexpected(n.error());
        }
        if (*n == 0) return std::unexpected(ErreurEs::simple(GenreEs::Autre, "écriture impossible"));
        octets = octets.subspan(*n);
    }
    return {};
}

ResultatEs<std::uint64_t> calculer_position(std::uint64_t position, std::uint64_t longueur,
                                            Origine origine, std::int64_t decalage) {
    __int128 somme;
    switch (origine) {
    case Origine::Debut: return static_cast<std::uint64_t>(decalage);
    case Origine::Fin: somme = static_cast<__int128>(longueur) + decalage; break;
    default: somme = static_cast<__int128>(position) + decalage; break;
    }
    if (somme < 0 || somme > static_cast<__int128>(UINT64_MAX))
        return std::unexpected(ErreurEs::simple(GenreEs::EntreeInvalide, "position négative"));
    return static_cast<std::uint64_t>(somme);
}

ResultatEs<std::unique_ptr<FichierLecture>> FichierLecture::ouvrir_avec(const std::filesystem::path& chemin,
                                                                        bool source) {
    int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC | (source ? O_NOFOLLOW | O_NONBLOCK : 0));
    if (fd < 0) return std::unexpected(ErreurEs::systeme(errno));
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        return std::unexpected(ErreurEs::systeme(e));
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::unexpected(ErreurEs::systeme(EISDIR));
    }
    if (source && !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(ErreurEs::simple(GenreEs::EntreeInvalide, "pas un fichier ordinaire"));
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::unique_ptr<FichierLecture>(new FichierLecture(fd));
}

ResultatEs<std::unique_ptr<FichierLecture>> FichierLecture::ouvrir(const std::filesystem::path& chemin) {
    return ouvrir_avec(chemin, false);
}

ResultatEs<std::unique_ptr<FichierLecture>> FichierLecture::ouvrir_source(const std::filesystem::path& chemin) {
    return ouvrir_avec(chemin, true);
}

FichierLecture::~FichierLecture() { ::close(fd_); }

ResultatEs<std::size_t> FichierLecture::lire(std::span<std::uint8_t> tampon) {
    ssize_t n = ::read(fd_, tampon.data(), tampon.size());
    if (n < 0) return std::unexpected(ErreurEs::systeme(errno));
    return static_cast<std::size_t>(n);
}

ResultatEs<std::size_t> FichierLecture::lire_a(std::uint64_t decalage, std::span<std::uint8_t> tampon) const {
    if (decalage > static_cast<std::uint64_t>(INT64_MAX)) return 0;
    ssize_t n = ::pread(fd_, tampon.data(), tampon.size(), static_cast<off_t>(decalage));
    if (n < 0) return std::unexpected(ErreurEs::systeme(errno));
    return static_cast<std::size_t>(n);
}

ResultatEs<std::uint64_t> FichierLecture::positionner(Origine origine, std::int64_t decalage) {
    if (origine == Origine::Debut && static_cast<std::uint64_t>(decalage) > static_cast<std::uint64_t>(INT64_MAX))
        return std::unexpected(ErreurEs::simple(GenreEs::EntreeInvalide, "position négative"));
    int d = origine == Origine::Debut ? SEEK_SET : origine == Origine::Fin ? SEEK_END : SEEK_CUR;
    off_t r = ::lseek(fd_, decalage, d);
    if (r < 0) {
        if (errno == EINVAL)
            return std::unexpected(ErreurEs::simple(GenreEs::EntreeInvalide, "position négative"));
        return std::unexpected(ErreurEs::systeme(errno));
    }
    return static_cast<std::uint64_t>(r);
}

ResultatEs<std::uint64_t> FichierLecture::taille() const {
    struct stat st{};
    if (::fstat(fd_, &st) != 0) return std::unexpected(ErreurEs::systeme(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

FluxTampon::FluxTampon(std::unique_ptr<Flux> source, std::size_t capacite)
    : source_(std::move(source)), tampon_(capacite) {}

ResultatEs<std::size_t> FluxTampon::lire(std::span<std::uint8_t> tampon) {
    if (tampon.empty()) return 0;
    if (debut_ == fin_) {
        // Large reads skip the buffer.
        if (tampon.size() >= tampon_.size()) {
            auto n = source_->lire(tampon);
            if (!n) {
                origine_tampon_.reset();
                return n;
            }
            if (origine_tampon_) *origine_tampon_ += fin_ + *n;
            debut_ = fin_ = 0;
            return n;
        }
        auto n = source_->lire(tampon_);
        if (!n) {
            origine_tampon_.reset();
            debut_ = fin_ = 0;
            return n;
        }
        if (origine_tampon_) *origine_tampon_ += fin_;
        debut_ = 0;
        fin_ = *n;
        if (fin_ == 0) return 0;
    }
    std::size_t k = std::min(tampon.size(), fin_ - debut_);
    std::memcpy(tampon.data(), tampon_.data() + debut_, k);
    debut_ += k;
    return k;
}

ResultatEs<std::uint64_t> FluxTampon::positionner(Origine origine, std::int64_t decalage) {
    if (origine == Origine::Debut && origine_tampon_ && decalage >= 0 &&
        static_cast<std::uint64_t>(decalage) >= *origine_tampon_ &&
        static_cast<std::uint64_t>(decalage) <= *origine_tampon_ + fin_) {
        debut_ = static_cast<std::size_t>(static_cast<std::uint64_t>(decalage) - *origine_tampon_);
        return static_cast<std::uint64_t>(decalage);
    }
    ResultatEs<std::uint64_t> r;
    if (origine == Origine::Courant) {
        auto reste = static_cast<std::int64_t>(fin_ - debut_);
        // A seek within the buffered bytes keeps them.
        if (decalage >= 0 && decalage <= reste) {
            auto ici = source_->positionner(Origine::Courant, 0);
            if (!ici) return ici;
            debut_ += static_cast<std::size_t>(decalage);
            return *ici - static_cast<std::uint64_t>(reste - decalage);
        }
        auto ici = source_->positionner(Origine::Courant, 0);
        if (!ici) return ici;
        auto logique = calculer_position(*ici - static_cast<std::uint64_t>(reste), 0, Origine::Courant, decalage);
        if (!logique) return logique;
        r = source_->positionner(Origine::Debut, static_cast<std::int64_t>(*logique));
    } else {
        r = source_->positionner(origine, decalage);
    }
    if (r) {
        debut_ = fin_ = 0;
        origine_tampon_ = *r;
    } else {
        origine_tampon_.reset();
    }
    return r;
}

LecteurTampon::LecteurTampon(Lecteur& source, std::size_t capacite) : source_(source), tampon_(capacite) {}

ResultatEs<std::size_t> LecteurTampon::lire(std::span<std::uint8_t> tampon) {
    if (tampon.empty()) return 0;
    if (debut_ == fin_) {
        if (tampon.size() >= tampon_.size()) return source_.lire(tampon);
        auto n = source_.lire(tampon_);
        if (!n) return n;
        debut_ = 0;
        fin_ = *n;
        if (fin_ == 0) return 0;
    }
    std::size_t k = std::min(tampon.size(), fin_ - debut_);
    std::memcpy(tampon.data(), tampon_.data() + debut_, k);
    debut_ += k;
    return k;
}

ResultatEs<std::size_t> FluxMemoire::lire(std::span<std::uint8_t> tampon) {
    if (position_ >= octets_.size()) return 0;
    std::size_t k = std::min<std::uint64_t>(tampon.size(), octets_.size() - position_);
    std::memcpy(tampon.data(), octets_.data() + position_, k);
    position_ += k;
    return k;
}

ResultatEs<std::uint64_t> FluxMemoire::positionner(Origine origine, std::int64_t decalage) {
    auto p = calculer_position(position_, octets_.size(), origine, decalage);
    if (p) position_ = *p;
    return p;
}

ResultatEs<std::size_t> LecteurTroncature::lire(std::span<std::uint8_t> tampon) {
    auto n = source_.lire(tampon);
    if (n) return n;
    ErreurArchive e = classer_erreur_lecture(n.error());
    if (e.est<Tronquee>()) return std::unexpected(ErreurEs::simple(GenreEs::FinInattendue, "tronquée"));
    return std::unexpected(erreur_archive_vers_es(std::move(e)));
}

} // namespace zizuze::archives
