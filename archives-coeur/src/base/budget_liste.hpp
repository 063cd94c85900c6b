// What a listing may hold when the format itself bounds nothing (a tar inside a compressed
// stream, a disc image, a 7z header decoded from a few bytes): at most 1,000,001 entries and
// 256 MiB of names. Past either, the listing fails with Plafond.
#pragma once

#include "archives_coeur/base/erreur.hpp"

#include <cstdint>

namespace zizuze::archives {

inline constexpr std::uint64_t entrees_liste_max = 1000001;
inline constexpr std::uint64_t octets_noms_liste_max = 256ULL << 20;

class BudgetListe {
public:
    // Counts one more entry whose name takes `octets` bytes.
    Resultat compter(std::uint64_t octets) {
        if (++entrees_ > entrees_liste_max) return std::unexpected(Plafond{"entrées de la liste"});
        noms_ += octets;
        if (noms_ > octets_noms_liste_max) return std::unexpected(Plafond{"noms de la liste"});
        return {};
    }

private:
    std::uint64_t entrees_ = 0;
    std::uint64_t noms_ = 0;
};

} // namespace zizuze::archives
