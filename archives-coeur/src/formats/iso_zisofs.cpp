#include "archives_coeur/formats/iso_zisofs.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace zizuze::archives {
namespace {

constexpr std::array<std::uint8_t, 8> magie{0x37, 0xE4, 0x53, 0x96, 0xC9, 0xDB, 0xD6, 0x07};

std::uint32_t le32_zisofs(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

ErreurEs abimee(const char* quoi) {
    return erreur_archive_vers_es(Corrompue{std::string("zisofs : ") + quoi});
}

} // namespace

ResultatEs<void> LecteurZisofs::lire_stocke(std::span<std::uint8_t> tampon) {
    auto n = stocke_.lire_plein(tampon);
    if (!n) return std::unexpected(n.error());
    if (*n < tampon.size()) return std::unexpected(ErreurEs::simple(GenreEs::FinInattendue, "tronquée"));
    position_ += *n;
    return {};
}

ResultatEs<void> LecteurZisofs::commencer() {
    commence_ = true;
    if (infos_.log2_bloc < 15 || infos_.log2_bloc > 17 || infos_.entete_mots != 4) return std::unexpected(abimee("en-tête"));
    std::array<std::uint8_t, 16> entete{};
    if (taille_stockee_ < entete.size()) return std::unexpected(abimee("en-tête"));
    if (auto r = lire_stocke(entete); !r) return r;
    if (!std::equal(magie.begin(), magie.end(), entete.begin()) || le32_zisofs(entete.data() + 8) != infos_.taille ||
        entete[12] != infos_.entete_mots || entete[13] != infos_.log2_bloc)
        return std::unexpected(abimee("en-tête"));
    const std::uint64_t bloc = 1ULL << infos_.log2_bloc;
    const std::uint64_t blocs = (infos_.taille + bloc - 1) / bloc;
    // The table lies in the stored bytes: its length is bounded by them, never by a claim.
    if ((blocs + 1) * 4 > taille_stockee_ - entete.size()) return std::unexpected(abimee("table des blocs"));
    std::vector<std::uint8_t> brut(static_cast<std::size_t>((blocs + 1) * 4));
    if (auto r = lire_stocke(brut); !r) return r;
    table_.resize(static_cast<std::size_t>(blocs + 1));
    for (std::size_t i = 0; i < table_.size(); ++i) table_[i] = le32_zisofs(brut.data() + 4 * i);
    return {};
}

ResultatEs<void> LecteurZisofs::bloc_suivant() {
    const std::uint64_t bloc = 1ULL << infos_.log2_bloc;
    const std::uint64_t debut = table_[bloc_], fin = table_[bloc_ + 1];
    const auto attendu = static_cast<std::size_t>(std::min<std::uint64_t>(bloc, infos_.taille - rendus_));
    ++bloc_;
    if (debut < position_ || fin < debut || fin > taille_stockee_ || fin - debut > 2 * bloc + 1024)
        return std::unexpected(abimee("table des blocs"));
    sortie_.assign(attendu, 0);
    dans_sortie_ = 0;
    if (fin == debut) return {};  // a block of zeros
    // Bytes between two blocks are passed over.
    std::uint8_t ignore[4096];
    while (position_ < debut) {
        auto n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof ignore, debut - position_));
        if (auto r = lire_stocke(std::span<std::uint8_t>(ignore, n)); !r) return r;
    }
    compresse_.resize(static_cast<std::size_t>(fin - debut));
    if (auto r = lire_stocke(compresse_); !r) return r;
    uLongf produit = static_cast<uLongf>(attendu);
    uLong consomme = static_cast<uLong>(compresse_.size());
    int rc = ::uncompress2(sortie_.data(), &produit, compresse_.data(), &consomme);
    if (rc != Z_OK || produit != attendu) return std::unexpected(abimee("bloc illisible"));
    return {};
}

ResultatEs<std::size_t> LecteurZisofs::lire(std::span<std::uint8_t> tampon) {
    if (tampon.empty()) return 0;
    if (!commence_)
        if (auto r = commencer(); !r) return std::unexpected(r.error());
    if (dans_sortie_ == sortie_.size()) {
        if (rendus_ >= infos_.taille) return 0;
        if (auto r = bloc_suivant(); !r) return std::unexpected(r.error());
    }
    const std::size_t n = std::min(tampon.size(), sortie_.size() - dans_sortie_);
    std::copy_n(sortie_.begin() + static_cast<std::ptrdiff_t>(dans_sortie_), n, tampon.begin());
    dans_sortie_ += n;
    rendus_ += n;
    return n;
}

} // namespace zizuze::archives
