#include "archives_coeur/detection.hpp"
#include "archives_coeur/formats/cpio_entete.hpp"
#include "archives_coeur/base/texte.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace zizuze::archives {
namespace {

bool commence(std::span<const std::uint8_t> t, std::initializer_list<std::uint8_t> sig) {
    return t.size() >= sig.size() && std::equal(sig.begin(), sig.end(), t.begin());
}

} // namespace

std::optional<CompressionFlux> detecter_compression(std::span<const std::uint8_t> t) {
    if (t.size() < 2) return std::nullopt;
    if (t[0] == 0x1F && t[1] == 0x8B) return CompressionFlux::Gzip;
    if (t.size() == 2) return std::nullopt;
    if (t.size() >= 4 && t[0] == 0x42 && t[1] == 0x5A && t[2] == 0x68 && t[3] >= '1' && t[3] <= '9')
        return CompressionFlux::Bzip2;
    if (commence(t, {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00})) return CompressionFlux::Xz;
    if (commence(t, {0x28, 0xB5, 0x2F, 0xFD})) return CompressionFlux::Zstd;
    // Skippable frames (what parallel zstd writes first) passed over to the frame they announce.
    std::size_t pos = 0;
    while (pos + 8 <= t.size() && (t[pos] & 0xF0) == 0x50 && t[pos + 1] == 0x2A && t[pos + 2] == 0x4D && t[pos + 3] == 0x18) {
        const std::uint64_t taille = std::uint64_t(t[pos + 4]) | std::uint64_t(t[pos + 5]) << 8 |
                                     std::uint64_t(t[pos + 6]) << 16 | std::uint64_t(t[pos + 7]) << 24;
        if (taille > t.size() - pos - 8) return CompressionFlux::Zstd;  // the frame runs past what we see
        pos += 8 + static_cast<std::size_t>(taille);
        if (commence(t.subspan(pos), {0x28, 0xB5, 0x2F, 0xFD})) return CompressionFlux::Zstd;
    }
    return std::nullopt;
}

bool est_entete_tar(std::span<const std::uint8_t> t) {
    if (t.size() < 512) return false;
    if (std::memcmp(t.data() + 257, "ustar", 5) == 0) return true;
    std::string_view champ(reinterpret_cast<const char*>(t.data() + 148), 8);
    if (!utf8_valide(champ)) champ = {};
    auto vide = [](char c) { return c == '\0' || c == ' '; };
    while (!champ.empty() && vide(champ.front())) champ.remove_prefix(1);
    while (!champ.empty() && vide(champ.back())) champ.remove_suffix(1);
    if (champ.empty() || champ == "+" || champ == "-") return false;
    if (champ.front() == '+') champ.remove_prefix(1);
    std::uint64_t valeur = 0;
    for (char c : champ) {
        if (c < '0' || c > '7') return false;
        valeur = valeur * 8 + static_cast<std::uint64_t>(c - '0');
        if (valeur > 0xFFFFFFFFULL) return false;
    }
    std::uint64_t somme = 0;
    for (std::size_t i = 0; i < 512; ++i) somme += (i >= 148 && i < 156) ? 32 : t[i];
    return somme == valeur && t[0] != 0;
}

std::optional<FormatArchive> detecter_format(std::span<const std::uint8_t> t, std::string_view nom) {
    const std::size_t l = t.size();
    if (l >= 4) {
        if (commence(t, {0x50, 0x4B, 0x03, 0x04}) || commence(t, {0x50, 0x4B, 0x05, 0x06}) ||
            commence(t, {0x50, 0x4B, 0x07, 0x08}))
            return FormatArchive::Zip;
        if (commence(t, {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04})) return FormatArchive::Zip;
        if (l >= 6) {
            if (commence(t, {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C})) return FormatArchive::SeptZ;
            if (commence(t, {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07})) return FormatArchive::Rar;
            if (commence(t, {'M', 'S', 'C', 'F', 0, 0, 0, 0})) return FormatArchive::Cab;
            if (commence(t, {0x21, 0x3C, 0x61, 0x72, 0x63, 0x68, 0x3E, 0x0A})) return FormatArchive::Ar;
            if (commence(t, {'0', '7', '0', '7', '0', '1'}) || commence(t, {'0', '7', '0', '7', '0', '2'}) ||
                commence(t, {'0', '7', '0', '7', '0', '7'}))
                return FormatArchive::Cpio;
            // The old binary form: its 26-byte header starts with 070707 as a 16-bit word.
            if (l >= 26 && est_cpio_binaire(t)) return FormatArchive::Cpio;
            if (l >= 7 && t[2] == 0x2D && t[6] == 0x2D && t[3] == 0x6C && (t[4] == 0x68 || t[4] == 0x7A))
                return FormatArchive::Lzh;
        }
    }
    if (auto c = detecter_compression(t)) {
        switch (*c) {
        case CompressionFlux::Gzip: return FormatArchive::Gz;
        case CompressionFlux::Bzip2: return FormatArchive::Bz2;
        case CompressionFlux::Xz: return FormatArchive::Xz;
        case CompressionFlux::Zstd: return FormatArchive::Zst;
        }
    }
    if (l > 32773) {
        if (std::memcmp(t.data() + 32769, "CD001", 5) == 0) return FormatArchive::Iso;
        if (est_entete_tar(t)) return FormatArchive::Tar;
        std::string bas(nom);
        for (char& c : bas)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (bas.size() >= 4 && bas.ends_with(".iso")) return FormatArchive::Iso;
        return std::nullopt;
    }
    if (est_entete_tar(t)) return FormatArchive::Tar;
    return std::nullopt;
}

} // namespace zizuze::archives
