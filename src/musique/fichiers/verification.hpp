// Whether a file may enter the music library: its extension, its size and the signature
// of its first bytes; the media type it is served as; the check of a studio WAV header;
// the items of the short code lists clients send.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zizuze::musique {

// "mp3", "flac", "ogg", "opus", "m4a", "aac", "wav", "m4b", "aiff", "aif", "wma" (ASCII
// lower-cased), or none.
std::optional<std::string> musique_extension_audio(const std::filesystem::path& chemin);

struct FichierAccepte {
    std::string extension;
    std::uint64_t taille = 0;
    std::uint64_t modif_ms = 0;
};

// Refusals: "format non pris en charge", "taille refusée : {} octets", "le contenu n'est
// pas de la musique ({})", or the system's error text.
std::expected<FichierAccepte, std::string> accepter_fichier_musique(const std::filesystem::path& chemin);

std::string type_mime_audio(std::string_view extension);

// RIFF/WAVE, "fmt " first, PCM or extensible, 4 channels, 44100 Hz, 16 bits.
bool wav_studio_valide(std::span<const std::uint8_t> entete);

// Iterator step over a comma-separated list: the next piece of 1 to 8 ASCII letters or
// digits (trimmed), lower-cased; `reste` moves past what was consumed.
std::optional<std::string> code_de_liste(std::string_view& reste);

} // namespace zizuze::musique
