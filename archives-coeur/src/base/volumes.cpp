#include "archives_coeur/base/volumes.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace zizuze::archives {

std::string nom_volume(std::string_view base, std::uint64_t i) {
    return fmt::format("{}.{:03}", base, i + 1);
}

EcrivainVolumes::EcrivainVolumes(std::string base, std::uint64_t taille_volume)
    : base_(std::move(base)), taille_volume_(std::max<std::uint64_t>(taille_volume, 1)) {}

EcrivainVolumes::~EcrivainVolumes() { fermer(); }

void EcrivainVolumes::fermer() {
    for (int fd : parties_) ::close(fd);
    parties_.clear();
}

ResultatEs<std::size_t> EcrivainVolumes::ecrire(std::span<const std::uint8_t> octets) {
    if (octets.empty()) return 0;
    std::uint64_t i = position_ / taille_volume_;
    std::uint64_t d = position_ % taille_volume_;
    std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(octets.size(), taille_volume_ - d));
    while (parties_.size() <= i) {
        std::string nom = nom_volume(base_, parties_.size());
        int fd = ::open(nom.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return std::unexpected(ErreurEs::systeme(errno));
        parties_.push_back(fd);
    }
    ssize_t n = ::pwrite(parties_[i], octets.data(), k, static_cast<off_t>(d));
    if (n < 0) return std::unexpected(ErreurEs::systeme(errno));
    position_ += static_cast<std::uint64_t>(n);
    longueur_ = std::max(longueur_, position_);
    return static_cast<std::size_t>(n);
}

ResultatEs<std::uint64_t> EcrivainVolumes::positionner(Origine origine, std::int64_t decalage) {
    auto p = calculer_position(position_, longueur_, origine, decalage);
    if (p) position_ = *p;
    return p;
}

EcrivainVolumes& EcrivainPartage::tenu() {
    if (!ecrivain_) {
        std::fputs("écrivain\n", stderr);
        std::abort();
    }
    return *ecrivain_;
}

ResultatEs<std::size_t> EcrivainPartage::ecrire(std::span<const std::uint8_t> octets) { return tenu().ecrire(octets); }
ResultatEs<std::uint64_t> EcrivainPartage::positionner(Origine o, std::int64_t d) { return tenu().positionner(o, d); }
ResultatEs<void> EcrivainPartage::vider() { return tenu().vider(); }

LecteurVolumes::LecteurVolumes(std::vector<std::unique_ptr<FichierLecture>> fichiers,
                               std::vector<std::uint64_t> debuts, std::uint64_t longueur)
    : fichiers_(std::move(fichiers)), debuts_(std::move(debuts)), longueur_(longueur) {}

ResultatEs<std::size_t> LecteurVolumes::lire(std::span<std::uint8_t> tampon) {
    if (tampon.empty() || position_ >= longueur_ || debuts_.empty()) return 0;
    // The last volume starting at or before the position (empty volumes share a start).
    auto it = std::upper_bound(debuts_.begin(), debuts_.end(), position_);
    std::size_t v = static_cast<std::size_t>(it - debuts_.begin()) - 1;
    std::uint64_t e = v + 1 < debuts_.size() ? debuts_[v + 1] : longueur_;
    std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(tampon.size(), e - position_));
    auto n = fichiers_[v]->lire_a(position_ - debuts_[v], tampon.first(k));
    if (!n) return n;
    position_ += *n;
    return *n;
}

ResultatEs<std::uint64_t> LecteurVolumes::positionner(Origine origine, std::int64_t decalage) {
    auto p = calculer_position(position_, longueur_, origine, decalage);
    if (p) position_ = *p;
    return p;
}

namespace {

// A single file read through its descriptor's own position.
std::unique_ptr<Flux> derriere_tampon(std::unique_ptr<Flux> f) {
    return std::make_unique<FluxTampon>(std::move(f), taille_tampon_source);
}

} // namespace

std::expected<std::unique_ptr<Flux>, ErreurArchive>
ouvrir_volumes(const std::vector<std::filesystem::path>& volumes) {
    if (volumes.size() == 1) {
        auto f = FichierLecture::ouvrir(volumes[0]);
        if (!f) return std::unexpected(erreur_archive_depuis_es(f.error()));
        return derriere_tampon(std::move(*f));
    }
    std::vector<std::unique_ptr<FichierLecture>> fichiers;
    std::vector<std::uint64_t> debuts;
    std::uint64_t total = 0;
    for (const auto& chemin : volumes) {
        auto f = FichierLecture::ouvrir(chemin);
        if (!f) return std::unexpected(erreur_archive_depuis_es(f.error()));
        auto t = (*f)->taille();
        if (!t) return std::unexpected(erreur_archive_depuis_es(t.error()));
        debuts.push_back(total);
        total += *t;
        fichiers.push_back(std::move(*f));
    }
    return derriere_tampon(std::make_unique<LecteurVolumes>(std::move(fichiers), std::move(debuts), total));
}

std::optional<VolumeNumerote> analyser_volume_numerote(const std::filesystem::path& chemin) {
    std::string nom = chemin.filename().string();
    auto point = nom.rfind('.');
    if (point == std::string::npos || point == 0) return std::nullopt;
    std::string_view chiffres(nom.data() + point + 1, nom.size() - point - 1);
    if (chiffres.size() < 3) return std::nullopt;
    if (!std::all_of(chiffres.begin(), chiffres.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t numero = 0;
    auto [fin, ec] = std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), numero);
    if (ec != std::errc() || fin != chiffres.data() + chiffres.size()) return std::nullopt;
    return VolumeNumerote{nom.substr(0, point), numero, chiffres.size()};
}

std::string nom_volume_numerote(std::string_view racine, std::uint64_t numero, std::size_t largeur) {
    return fmt::format("{}.{:0{}}", racine, numero, largeur);
}

} // namespace zizuze::archives
