// Reading fixed-size fields of the audio containers (big-endian sizes, signatures).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace zizuze::musique {

inline std::uint32_t be32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// The bytes at `pos` are `motif`.
inline bool commence(std::span<const std::uint8_t> o, std::size_t pos, std::string_view motif)
{
    return o.size() >= pos + motif.size() && std::memcmp(o.data() + pos, motif.data(), motif.size()) == 0;
}

} // namespace zizuze::musique
