// Byte layout of the capture packets: a type byte, a little-endian 32-bit length, the payload.
// Shared by the screen capture and the system-sound capture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zizuze::capture_native {

using Octets = std::vector<std::uint8_t>;

enum TypePaquet : std::uint8_t {
    PAQUET_VIDEO = 1,
    PAQUET_SON = 2,
    PAQUET_POSITION = 3,
    PAQUET_CURSEUR = 4,
    PAQUET_HEURE_LECTURE = 7,
};

void ajouter_u16(Octets& o, std::uint16_t v);
void ajouter_u32(Octets& o, std::uint32_t v);
void ajouter_u64(Octets& o, std::uint64_t v);

Octets encadrer_paquet(std::uint8_t type, std::span<const std::uint8_t> charge);
Octets paquet_video(std::uint8_t cle, std::uint32_t seq, std::uint64_t pts, std::uint32_t latence,
                    std::span<const std::uint8_t> donnees);
Octets paquet_position(std::int32_t x, std::int32_t y, bool dedans);
Octets paquet_curseur(std::uint16_t largeur, std::uint16_t hauteur, std::uint16_t point_x, std::uint16_t point_y,
                      std::span<const std::uint8_t> rgba);
Octets paquet_heure_lecture(std::uint64_t us);

// Length-prefixed NAL units to start-code form; none for a malformed buffer.
std::optional<Octets> avcc_vers_annexe_b(std::span<const std::uint8_t> entree);
std::vector<std::uint8_t> types_nal(std::span<const std::uint8_t> annexe_b);
bool contient_idr(std::span<const std::uint8_t> annexe_b);
bool contient_sps(std::span<const std::uint8_t> annexe_b);

} // namespace zizuze::capture_native
