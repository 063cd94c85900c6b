// Format detection by the first bytes.
#include "archives_coeur/detection.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zizuze::archives;

namespace {
std::vector<std::uint8_t> octets(std::initializer_list<int> l, std::size_t taille = 0) {
    std::vector<std::uint8_t> v;
    for (int x : l) v.push_back(static_cast<std::uint8_t>(x));
    if (v.size() < taille) v.resize(taille, 0);
    return v;
}

// A pre-POSIX header: name, checksum of six octal digits, a NUL and a blank.
std::vector<std::uint8_t> entete_v7(char premier) {
    std::vector<std::uint8_t> h(512, 0);
    std::memcpy(h.data(), "fichier.txt", 11);
    h[0] = static_cast<std::uint8_t>(premier);
    std::memcpy(h.data() + 100, "0000644", 7);
    std::memcpy(h.data() + 124, "00000000000", 11);
    unsigned somme = 0;
    for (std::size_t i = 0; i < 512; ++i) somme += (i >= 148 && i < 156) ? 32 : h[i];
    char champ[8];
    std::snprintf(champ, sizeof champ, "%06o", somme);
    std::memcpy(h.data() + 148, champ, 6);
    h[154] = 0;
    h[155] = ' ';
    return h;
}
} // namespace

TEST(Detection, Signatures) {
    using F = FormatArchive;
    const std::pair<std::vector<std::uint8_t>, std::optional<F>> cas[] = {
        {octets({0x50, 0x4B, 0x05, 0x06}), F::Zip},
        {octets({0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}), F::Zip},
        {octets({0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}), F::SeptZ},
        {octets({0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00}), F::Rar},
        {octets({0x52, 0x61, 0x72, 0x21, 0x1A}), std::nullopt},
        {octets({'M', 'S', 'C', 'F', 0, 0, 0, 0}), F::Cab},
        {octets({'!', '<', 'a', 'r', 'c', 'h', '>', '\n'}), F::Ar},
        {octets({'0', '7', '0', '7', '0', '7'}), F::Cpio},
        {octets({0xC7, 0x71}, 26), F::Cpio},
        {octets({0x71, 0xC7}, 26), F::Cpio},
        {octets({0x71, 0xC7}, 25), std::nullopt},
        {octets({0, 0, '-', 'l', 'h', '5', '-'}), F::Lzh},
        {octets({0x1F, 0x8B}), F::Gz},
        {octets({0x42, 0x5A, 0x68, 0x39}), F::Bz2},
        {octets({0x42, 0x5A, 0x68, 0x30}), std::nullopt},
        {octets({0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00}), F::Xz},
        {octets({0x28, 0xB5, 0x2F, 0xFD}), F::Zst},
        {octets({}), std::nullopt},
    };
    for (const auto& [t, f] : cas) EXPECT_EQ(detecter_format(t, "x"), f);
    EXPECT_EQ(detecter_compression(octets({0x1F, 0x8B, 0})), CompressionFlux::Gzip);
}

TEST(Detection, EntetesTarEtIso) {
    EXPECT_TRUE(est_entete_tar(entete_v7('f')));
    EXPECT_FALSE(est_entete_tar(entete_v7('\0')));
    auto faux = entete_v7('f');
    faux[148] = '9';
    EXPECT_FALSE(est_entete_tar(faux));
    auto plus = entete_v7('f');
    EXPECT_EQ(detecter_format(plus, "x"), FormatArchive::Tar);

    auto iso = octets({}, 40000);
    std::memcpy(iso.data() + 32769, "CD001", 5);
    EXPECT_EQ(detecter_format(iso, "image.bin"), FormatArchive::Iso);
    auto court = octets({}, 2048);
    EXPECT_EQ(detecter_format(court, "disque.ISO"), std::nullopt);
    auto rien = octets({}, 40000);
    EXPECT_EQ(detecter_format(rien, "photo.iso"), FormatArchive::Iso);
    EXPECT_EQ(detecter_format(rien, "disque.img"), std::nullopt);
}
