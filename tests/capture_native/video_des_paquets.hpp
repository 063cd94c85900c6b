// The H.264 carried by the capture's packets, as the program's script reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace essai_capture {

// The video payloads (after their 17-byte header) of a read's packets: type byte, 32-bit
// little-endian length, payload. False when the framing is broken.
inline bool video_des_paquets(const std::vector<std::uint8_t>& o, std::string& video, int& paquets_video)
{
    std::size_t i = 0;
    while (i < o.size()) {
        if (o.size() - i < 5)
            return false;
        const std::uint32_t n = o[i + 1] | (o[i + 2] << 8) | (o[i + 3] << 16) | (std::uint32_t(o[i + 4]) << 24);
        if (o.size() - i - 5 < n)
            return false;
        if (o[i] == 1 && n > 17) {
            video.append(reinterpret_cast<const char*>(o.data() + i + 5 + 17), n - 17);
            ++paquets_video;
        }
        i += 5 + n;
    }
    return true;
}

} // namespace essai_capture
