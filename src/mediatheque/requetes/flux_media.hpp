// A library video played by id as HLS: its playlist, and each 6-second segment converted on
// the fly by the local network server's conversions.
#pragma once

#include "mediatheque/enregistrements/etat.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zizuze::mediatheque {

// What a phone asks of one segment besides the id, audio rank and number.
struct OptionsFlux {
    std::optional<std::string> sous_titre; // key of the subtitles to burn in
    bool aac = false;
    bool audio_seul = false;
    bool hevc10 = false;
};

std::expected<std::string, std::string> media_playlist_hls(ContexteMediatheque& contexte, const std::string& media);

std::expected<std::filesystem::path, std::string> media_morceau_hls(ContexteMediatheque& contexte,
                                                                    const std::string& media, std::uint32_t audio,
                                                                    std::uint64_t n, const OptionsFlux& options);

// "<media>.<audio>[.aac][.v0 | [.st<n>][.h10]]".
std::string conversion_cle(const OptionsFlux& options, const std::string& media, std::uint32_t audio);

// PQ and HLG.
bool transfert_hdr(const std::optional<std::string>& transfert);

} // namespace zizuze::mediatheque
