#include "archives_coeur/base/lecteur_borne.hpp"

#include <algorithm>
#include <limits>

namespace zizuze::archives {

ResultatEs<std::size_t> LecteurBorne::lire(std::span<std::uint8_t> tampon) {
    if (reste_ == 0 || tampon.empty()) return 0;
    auto k = static_cast<std::size_t>(std::min<std::uint64_t>(tampon.size(), reste_));
    auto n = source_.lire(tampon.first(k));
    if (!n) return n;
    if (*n == 0) return std::unexpected(ErreurEs::simple(GenreEs::FinInattendue, "tronquée"));
    reste_ -= *n;
    return n;
}

ResultatEs<void> aller_a(Flux& flux, std::uint64_t cible) {
    auto ici = flux.positionner(Origine::Courant, 0);
    if (!ici) return std::unexpected(ici.error());
    if (cible >= *ici) return avancer(flux, cible - *ici);
    if (cible > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::unexpected(ErreurEs::simple(GenreEs::EntreeInvalide, "position négative"));
    auto r = flux.positionner(Origine::Debut, static_cast<std::int64_t>(cible));
    if (!r) return std::unexpected(r.error());
    return {};
}

std::optional<std::int64_t> date_en_secondes(std::int64_t annee, int mois, int jour, int heure, int minute,
                                             int seconde) {
    if (mois < 1 || mois > 12 || jour < 1 || jour > 31 || heure < 0 || heure > 23 || minute < 0 || minute > 59 ||
        seconde < 0 || seconde > 60)
        return std::nullopt;
    if (annee < -1000000 || annee > 1000000) return std::nullopt;
    // Days from 1970-01-01 in the proleptic Gregorian calendar (civil-from-days inverse).
    std::int64_t y = annee - (mois <= 2 ? 1 : 0);
    std::int64_t ere = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - ere * 400;
    std::int64_t mp = (mois + 9) % 12;
    std::int64_t doy = (153 * mp + 2) / 5 + jour - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    std::int64_t jours = ere * 146097 + doe - 719468;
    return jours * 86400 + heure * 3600 + minute * 60 + seconde;
}

ResultatEs<void> avancer(Flux& flux, std::uint64_t n) {
    while (n > 0) {
        auto pas = std::min<std::uint64_t>(n, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
        auto r = flux.positionner(Origine::Courant, static_cast<std::int64_t>(pas));
        if (!r) return std::unexpected(r.error());
        n -= pas;
    }
    return {};
}

} // namespace zizuze::archives

namespace zizuze::archives {

std::optional<std::uint64_t> plus_haut_selectionne(const Selection& selection, std::uint64_t n_listees) {
    if (!selection) return n_listees > 0 ? std::optional<std::uint64_t>(n_listees - 1) : std::nullopt;
    for (auto it = selection->rbegin(); it != selection->rend(); ++it)
        if (*it < n_listees) return *it;
    return std::nullopt;
}

} // namespace zizuze::archives
