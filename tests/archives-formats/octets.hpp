// Archive bytes written by the tests themselves where no tool of the platform writes the
// format: RAR 4 blocks and LHA headers, data stored as is.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::archives::test {

inline std::string le(std::uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

inline std::uint16_t crc16(std::string_view d) {
    std::uint16_t c = 0;
    for (unsigned char o : d) {
        c ^= o;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001) : static_cast<std::uint16_t>(c >> 1);
    }
    return c;
}

inline std::uint32_t crc32_octets(std::string_view d) {
    std::uint32_t c = 0xFFFFFFFF;
    for (unsigned char o : d) {
        c ^= o;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320 : c >> 1;
    }
    return ~c;
}

// One RAR 4 block: its CRC, type, flags and size, then the body and the data that follow it.
inline std::string bloc4(std::uint8_t type, std::uint16_t drapeaux, std::string corps, std::string donnees = {}) {
    std::string sans_crc = std::string(1, static_cast<char>(type)) + le(drapeaux, 2) + le(7 + corps.size(), 2) + corps;
    return le(crc32_octets(sans_crc) & 0xFFFF, 2) + sans_crc + donnees;
}

// A whole RAR 4 archive of stored files written on Unix (name bytes as given).
inline std::string rar4_stocke(const std::vector<std::pair<std::string, std::string>>& fichiers) {
    std::string s = std::string("Rar!\x1a\x07", 6) + '\0' + bloc4(0x73, 0, std::string(6, '\0'));
    for (const auto& [nom, contenu] : fichiers)
        s += bloc4(0x74, 0x8000,
                   le(contenu.size(), 4) + le(contenu.size(), 4) + '\x03' + le(crc32_octets(contenu), 4) +
                       le(0x5A8E3C21, 4) + '\x14' + '\x30' + le(nom.size(), 2) + le(0100644, 4) + nom,
                   contenu);
    return s + bloc4(0x7B, 0, "");
}

// Level 2 LHA header of a Unix writer, with a directory and a file name in extended headers.
inline std::string lha_niveau2(std::string_view dossier, std::string_view nom, std::string_view donnees,
                               std::string_view methode = "-lh0-", std::vector<std::string> ext = {}) {
    if (!dossier.empty()) {
        std::string d(dossier);
        std::replace(d.begin(), d.end(), '/', '\xff');
        ext.push_back("\x02" + d);
    }
    if (!nom.empty()) ext.push_back("\x01" + std::string(nom));
    std::string base = std::string(methode) + le(donnees.size(), 4) + le(donnees.size(), 4) + le(1700000000, 4) + '\x20' +
                       '\x02' + le(crc16(donnees), 2) + 'U';
    std::string corps;
    for (std::size_t i = 0; i < ext.size(); ++i) corps += ext[i] + le(i + 1 < ext.size() ? ext[i + 1].size() + 2 : 0, 2);
    std::string premier = le(ext.empty() ? 0 : ext[0].size() + 2, 2);
    std::size_t total = 2 + base.size() + 2 + corps.size();
    return le(total, 2) + base + premier + corps + std::string(donnees);
}

} // namespace zizuze::archives::test
