// The HLS playlist of a source of known duration, in the very segmentation the on-the-fly
// conversions produce: the source's cut list in copy mode, 6-second slices otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zizuze::lecteur {

// Segment start times in seconds, ascending, the first 0; null: none (encode mode).
using Coupures = std::shared_ptr<const std::vector<double>>;

// Segments of a source: the cut list's length, else ceil(duration / 6) (saturating); at least 1.
std::uint64_t nombre_morceaux(const Coupures& coupures, double duree_s);

// Length of segment i in seconds, never below 0.1.
double duree_morceau(const Coupures& coupures, std::uint64_t i, double duree_s);

// The VOD playlist naming 0.ts, 1.ts… Never fails.
std::string playlist_hls(const Coupures& coupures, double duree_s);

} // namespace zizuze::lecteur
