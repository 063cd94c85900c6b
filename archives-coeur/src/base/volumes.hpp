// Split volumes: numbered part files written as one stream, read back as one stream,
// and the numbered pieces of a split archive found beside the one given.
#pragma once

#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/base/flux.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::archives {

// base + "." + (i + 1) on at least three digits: .001, .010, .1000.
std::string nom_volume(std::string_view base, std::uint64_t i);

// One logical output cut into parts of `taille_volume` bytes, opened lazily.
class EcrivainVolumes final : public Ecrivain {
public:
    EcrivainVolumes(std::string base, std::uint64_t taille_volume);
    ~EcrivainVolumes() override;
    EcrivainVolumes(const EcrivainVolumes&) = delete;
    EcrivainVolumes& operator=(const EcrivainVolumes&) = delete;

    // Writes at most up to the end of the current part.
    ResultatEs<std::size_t> ecrire(std::span<const std::uint8_t> octets) override;
    ResultatEs<std::uint64_t> positionner(Origine origine, std::int64_t decalage) override;
    ResultatEs<void> vider() override { return {}; }

    const std::string& base() const { return base_; }
    std::size_t nombre_parties() const { return parties_.size(); }
    std::uint64_t longueur() const { return longueur_; }
    std::uint64_t position() const { return position_; }
    // Closes every part (the owner decides afterwards what the parts are called).
    void fermer();

private:
    std::string base_;
    std::vector<int> parties_;
    std::uint64_t taille_volume_;
    std::uint64_t position_ = 0;
    std::uint64_t longueur_ = 0;
};

// The handle format writers write through while the creation code keeps the right to take
// the writer back; using it afterwards stops the process ("écrivain").
class EcrivainPartage final : public Ecrivain {
public:
    explicit EcrivainPartage(std::unique_ptr<EcrivainVolumes> e) : ecrivain_(std::move(e)) {}
    ResultatEs<std::size_t> ecrire(std::span<const std::uint8_t> octets) override;
    ResultatEs<std::uint64_t> positionner(Origine origine, std::int64_t decalage) override;
    ResultatEs<void> vider() override;
    std::unique_ptr<EcrivainVolumes> reprendre() { return std::move(ecrivain_); }

private:
    EcrivainVolumes& tenu();
    std::unique_ptr<EcrivainVolumes> ecrivain_;
};

// The volume files of a split archive as one readable, seekable stream.
class LecteurVolumes final : public Flux {
public:
    LecteurVolumes(std::vector<std::unique_ptr<FichierLecture>> fichiers,
                   std::vector<std::uint64_t> debuts, std::uint64_t longueur);
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> tampon) override;
    ResultatEs<std::uint64_t> positionner(Origine origine, std::int64_t decalage) override;
    const std::vector<std::uint64_t>& debuts() const { return debuts_; }
    std::uint64_t longueur() const { return longueur_; }

private:
    std::vector<std::unique_ptr<FichierLecture>> fichiers_;
    std::vector<std::uint64_t> debuts_;
    std::uint64_t longueur_;
    std::uint64_t position_ = 0;
};

inline constexpr std::size_t taille_tampon_source = 262144;

// The archive's bytes (ouvrir_source): one file, or the pieces joined, behind 256 KiB.
std::expected<std::unique_ptr<Flux>, ErreurArchive>
ouvrir_volumes(const std::vector<std::filesystem::path>& volumes);
inline auto ouvrir_source(const std::vector<std::filesystem::path>& volumes) {
    return ouvrir_volumes(volumes);
}

// A piece name: root, a dot and three or more digits (film.zip.001).
struct VolumeNumerote {
    std::string racine;
    std::uint32_t numero = 0;
    std::size_t largeur = 0;
};
std::optional<VolumeNumerote> analyser_volume_numerote(const std::filesystem::path& chemin);
std::string nom_volume_numerote(std::string_view racine, std::uint64_t numero, std::size_t largeur);

} // namespace zizuze::archives
