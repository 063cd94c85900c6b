// A reader limited to the next n bytes of another reader: the content of one entry inside a
// container. A source that ends before the limit reads as an unexpected end ("tronquée").
#pragma once

#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/modele.hpp"

#include <cstdint>
#include <optional>

namespace zizuze::archives {

class LecteurBorne final : public Lecteur {
public:
    LecteurBorne(Lecteur& source, std::uint64_t limite) : source_(source), reste_(limite) {}
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> tampon) override;
    std::uint64_t reste() const { return reste_; }

private:
    Lecteur& source_;
    std::uint64_t reste_;
};

// Seconds since 1970 (UTC) of a calendar date, or none when a field is out of range (month 1
// to 12, day 1 to 31, hour 0 to 23, minute 0 to 59, second 0 to 60). The day is not checked
// against the month's length: the 31st of a 30-day month runs on into the next month.
std::optional<std::int64_t> date_en_secondes(std::int64_t annee, int mois, int jour, int heure, int minute,
                                             int seconde);

// A seek forward by `n` bytes from the current position.
ResultatEs<void> avancer(Flux& flux, std::uint64_t n);
// A seek to `cible`, made relative when it goes forward so that a buffered stream keeps the
// bytes it already holds.
ResultatEs<void> aller_a(Flux& flux, std::uint64_t cible);

} // namespace zizuze::archives

namespace zizuze::archives {

// The highest selected index below `n_listees` (every entry when no selection), or none.
std::optional<std::uint64_t> plus_haut_selectionne(const Selection& selection, std::uint64_t n_listees);

} // namespace zizuze::archives
