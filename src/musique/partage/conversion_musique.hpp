// Parameters of a music stream sent to a phone: network kind, start offset, the name of
// the delivery and the converter's arguments.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::musique::partage {

enum class NatureReseau : std::uint8_t { Maison = 0, Autre = 1, Faible = 2 };
NatureReseau nature_reseau(std::optional<std::string_view> reseau);
std::optional<std::uint32_t> lire_debut_ms(std::optional<std::string_view> debut);
// "original", or "converti-{kbps}".
std::string nom_envoi(std::optional<std::uint32_t> debit_kbps);
std::expected<std::vector<std::string>, std::string>
arguments_conversion(const std::filesystem::path& piste, bool aac, std::uint32_t debit_kbps, std::uint32_t debut_ms);

} // namespace zizuze::musique::partage
