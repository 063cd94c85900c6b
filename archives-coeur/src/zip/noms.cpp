#include "archives_coeur/zip/noms.hpp"
#include "archives_coeur/base/texte.hpp"

#include <array>
#include <chrono>

namespace zizuze::archives {
namespace {

constexpr std::array<char16_t, 128> haut_cp437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr std::array<char16_t, 128> haut_cp850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

void ajouter_utf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (c >> 6)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xE0 | (c >> 12)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string decoder_page(std::span<const std::uint8_t> octets, const std::array<char16_t, 128>& haut) {
    std::string s;
    s.reserve(octets.size() * 2);
    for (std::uint8_t b : octets) ajouter_utf8(s, b < 0x80 ? char32_t(b) : char32_t(haut[b - 0x80]));
    return s;
}

// Whether the CP437 reading of the bytes is plausible text rather than box drawing.
bool lecture_437_plausible(std::span<const std::uint8_t> octets) {
    bool non_ascii = false;
    for (std::uint8_t b : octets) {
        if (b < 0x80) continue;
        char16_t c = haut_cp437[b - 0x80];
        if (c >= 0x2500 && c <= 0x259F) return false;
        non_ascii = true;
    }
    return non_ascii;
}

using namespace std::chrono;

} // namespace

std::string decoder_cp437(std::span<const std::uint8_t> octets) { return decoder_page(octets, haut_cp437); }
std::string decoder_cp850(std::span<const std::uint8_t> octets) { return decoder_page(octets, haut_cp850); }

std::string decoder_nom_zip(std::span<const std::uint8_t> octets, bool utf8) {
    std::string_view brut(reinterpret_cast<const char*>(octets.data()), octets.size());
    if (utf8) return utf8_remplacer(brut);
    if (utf8_valide(brut)) return std::string(brut);
    std::string cp850 = decoder_cp850(octets);
    std::string cp437 = decoder_cp437(octets);
    if (cp437 != cp850 && lecture_437_plausible(octets)) return cp437;
    return cp850;
}

std::string decoder_nom_zip(std::string_view octets, bool utf8) {
    return decoder_nom_zip(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(octets.data()),
                                                         octets.size()), utf8);
}

bool date_dos_valide(std::uint16_t date, std::uint16_t heure) {
    unsigned jour = date & 0x1F, mois = (date >> 5) & 0x0F, annee = 1980 + (date >> 9);
    unsigned sec = (heure & 0x1F) * 2, min = (heure >> 5) & 0x3F, h = heure >> 11;
    if (mois < 1 || mois > 12 || jour < 1 || h > 23 || min > 59 || sec > 59) return false;
    year_month_day ymd{year(int(annee)), month(mois), day(jour)};
    return ymd.ok();
}

std::optional<std::int64_t> date_dos(std::uint16_t date, std::uint16_t heure) {
    if (!date_dos_valide(date, heure)) return std::nullopt;
    year_month_day ymd{year(int(1980 + (date >> 9))), month((date >> 5) & 0x0F), day(date & 0x1F)};
    std::int64_t jours = sys_days(ymd).time_since_epoch().count();
    return jours * 86400 + std::int64_t(heure >> 11) * 3600 + std::int64_t((heure >> 5) & 0x3F) * 60 +
           std::int64_t(heure & 0x1F) * 2;
}

DateDos date_zip(std::optional<std::int64_t> secondes) {
    DateDos d;
    if (!secondes || *secondes < 0) return d;
    std::int64_t jours = *secondes / 86400, reste = *secondes % 86400;
    year_month_day ymd{sys_days(days(jours))};
    int annee = int(ymd.year());
    if (annee < 1980 || annee > 2107) return d;
    d.date = static_cast<std::uint16_t>(((annee - 1980) << 9) | (unsigned(ymd.month()) << 5) | unsigned(ymd.day()));
    d.heure = static_cast<std::uint16_t>(((reste / 3600) << 11) | (((reste / 60) % 60) << 5) | ((reste % 60) / 2));
    return d;
}

} // namespace zizuze::archives
