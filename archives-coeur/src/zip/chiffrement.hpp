// Zip encryption: the traditional PKWARE stream cipher (reading only) and WinZip AES
// (PBKDF2-HMAC-SHA1 key derivation, AES in counter mode with a little-endian counter,
// HMAC-SHA1 of the encrypted data cut to 10 bytes).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace zizuze::archives {

class ChiffreTraditionnel {
public:
    explicit ChiffreTraditionnel(std::string_view mdp);
    void dechiffrer(std::span<std::uint8_t> octets);

private:
    void mettre_a_jour(std::uint8_t c);
    std::uint32_t cles_[3];
};

// Salt length for the strength code 1, 2, 3 (AES-128, 192, 256); 0 for any other code.
std::size_t longueur_sel_aes(std::uint8_t force);
inline constexpr std::size_t longueur_code_aes = 10;

// One direction of WinZip AES over one entry's data.
class ChiffreAes {
public:
    // Derives the keys; `verificateur` receives the two password verification bytes.
    ChiffreAes(std::string_view mdp, std::span<const std::uint8_t> sel, std::uint8_t force,
               std::array<std::uint8_t, 2>& verificateur);
    ~ChiffreAes();
    ChiffreAes(const ChiffreAes&) = delete;
    ChiffreAes& operator=(const ChiffreAes&) = delete;

    bool pret() const;
    // The authentication covers the encrypted bytes: call after chiffrer, before dechiffrer.
    void chiffrer(std::span<std::uint8_t> octets);
    void dechiffrer(std::span<std::uint8_t> octets);
    std::array<std::uint8_t, longueur_code_aes> code();

private:
    void flux_cle(std::span<std::uint8_t> octets);
    void authentifier(std::span<const std::uint8_t> octets);
    struct Etat;
    std::unique_ptr<Etat> etat_;
};

// Random bytes from the system's generator; false when it fails.
bool octets_aleatoires(std::span<std::uint8_t> octets);

} // namespace zizuze::archives
