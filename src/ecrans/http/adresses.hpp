// Addresses: the private IPv4 ranges the LAN server serves.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zizuze::ecrans {

// 10/8, 127/8, 169.254/16, 172.16/12, 192.168/16, also as IPv4-mapped IPv6.
bool adresse_privee(const std::string& adresse_texte);
// The same on the bytes of an address of family AF_INET (the first 4) or AF_INET6 (all 16).
bool adresse_privee(int famille, const std::array<std::uint8_t, 16>& octets);

} // namespace zizuze::ecrans
