// Intro and end-credits markers of one video: computed ones sit in the cache entry,
// hand-set ones in the settings' marker map.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace zizuze::mediatheque {

namespace json {
class Lecteur;
}

struct Reperes {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> intro; // [start, end] in seconds
    std::optional<std::uint32_t> generique;                      // second the credits begin
    std::string source;                                           // "chapitres", "empreinte", "manuel"
    std::uint8_t confiance = 0;                                   // 0 to 100

    bool operator==(const Reperes&) const = default;
};

struct ReperesCalcules {
    std::uint8_t version = 0;       // the current computation writes 1
    std::optional<Reperes> reperes; // absent: computed, nothing found

    bool operator==(const ReperesCalcules&) const = default;
};

// {"intro":[S,E] or null,"generique":G or null,"source":"…","confiance":C}
void reperes_ecrire_json(std::string& sortie, const Reperes& r);
void reperes_calcules_ecrire_json(std::string& sortie, const ReperesCalcules& r);

// An object (or the array of the values in order); null is the caller's business.
bool reperes_lire(json::Lecteur& l, Reperes& r);
// null gives absent.
bool reperes_calcules_lire(json::Lecteur& l, std::optional<ReperesCalcules>& r);

} // namespace zizuze::mediatheque
