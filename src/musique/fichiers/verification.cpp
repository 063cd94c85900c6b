#include "musique/fichiers/verification.hpp"
#include "musique/fichiers/octets.hpp"

#include <array>
#include <cstring>
#include <sys/stat.h>

#include <fmt/format.h>

#include "coquille/erreurs.hpp"
#include "coquille/reponses.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"

namespace zizuze::musique {

namespace {

constexpr std::array<std::string_view, 11> EXTENSIONS{"mp3", "flac", "ogg",  "opus", "m4a", "aac",
                                                      "wav", "m4b",  "aiff", "aif",  "wma"};

bool signature_audio(std::span<const std::uint8_t> o)
{
    std::size_t n = o.size();
    if (n >= 3 && commence(o, 0, "ID3"))
        return true;
    if (n >= 4 && (commence(o, 0, "fLaC") || commence(o, 0, "OggS")))
        return true;
    if (n >= 12 && ((commence(o, 0, "RIFF") && commence(o, 8, "WAVE")) ||
                    (commence(o, 0, "FORM") && (commence(o, 8, "AIFC") || commence(o, 8, "AIFF")))))
        return true;
    if (n >= 8) {
        static constexpr std::uint8_t ASF[8] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
        if (std::memcmp(o.data(), ASF, 8) == 0)
            return true;
        for (std::string_view boite : {"ftyp", "moov", "mdat", "free", "skip", "wide"})
            if (commence(o, 4, boite))
                return true;
    }
    return n >= 2 && o[0] == 0xFF && o[1] >= 0xE0;
}

std::uint16_t le16(std::span<const std::uint8_t> h, std::size_t i)
{
    return static_cast<std::uint16_t>(h[i] | (h[i + 1] << 8));
}

std::uint32_t le32(std::span<const std::uint8_t> h, std::size_t i)
{
    return static_cast<std::uint32_t>(h[i]) | (static_cast<std::uint32_t>(h[i + 1]) << 8) |
           (static_cast<std::uint32_t>(h[i + 2]) << 16) | (static_cast<std::uint32_t>(h[i + 3]) << 24);
}

bool alnum_ascii(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

std::optional<std::string> musique_extension_audio(const std::filesystem::path& chemin)
{
    std::string ext = chemin.extension().native();
    if (ext.size() < 2 || !coquille::utf8_valide(ext))
        return std::nullopt;
    ext.erase(0, 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (auto e : EXTENSIONS)
        if (ext == e)
            return ext;
    return std::nullopt;
}

std::expected<FichierAccepte, std::string> accepter_fichier_musique(const std::filesystem::path& chemin)
{
    auto ext = musique_extension_audio(chemin);
    if (!ext)
        return std::unexpected(std::string("format non pris en charge"));
    struct stat st{};
    if (::stat(chemin.c_str(), &st) != 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    auto taille = static_cast<std::uint64_t>(st.st_size);
    if (!S_ISREG(st.st_mode) || taille == 0)
        return std::unexpected(fmt::format("taille refusée : {} octets", taille));
    std::array<std::uint8_t, 16> debut{};
    auto n = coquille::lire_a_position(chemin, 0, std::span(debut.data(), std::min<std::uint64_t>(taille, 16)));
    if (!n)
        return std::unexpected(n.error());
    if (!signature_audio(std::span<const std::uint8_t>(debut.data(), *n)))
        return std::unexpected(fmt::format("le contenu n'est pas de la musique ({})", *ext));
    return FichierAccepte{*ext, taille,
                          coquille::date_en_ms({static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                                static_cast<std::int64_t>(st.st_mtim.tv_nsec)})};
}

std::string type_mime_audio(std::string_view e)
{
    if (e == "mp3")
        return "audio/mpeg";
    if (e == "ogg")
        return "audio/ogg";
    if (e == "opus")
        return "audio/ogg; codecs=opus";
    if (e == "m4a" || e == "m4b")
        return "audio/mp4";
    if (e == "aac")
        return "audio/aac";
    if (e == "wav")
        return "audio/wav";
    if (e == "aif" || e == "aiff")
        return "audio/aiff";
    if (e == "flac")
        return "audio/flac";
    if (e == "wma")
        return "audio/x-ms-wma";
    return "application/octet-stream";
}

bool wav_studio_valide(std::span<const std::uint8_t> h)
{
    if (h.size() < 36 || !commence(h, 0, "RIFF") || !commence(h, 8, "WAVE") || !commence(h, 12, "fmt "))
        return false;
    std::uint16_t format = le16(h, 20);
    return (format == 1 || format == 0xFFFE) && le16(h, 22) == 4 && le32(h, 24) == 44100 && le16(h, 34) == 16;
}

std::optional<std::string> code_de_liste(std::string_view& reste)
{
    while (!reste.empty()) {
        auto virgule = reste.find(',');
        std::string_view piece = reste.substr(0, virgule);
        reste = virgule == std::string_view::npos ? std::string_view() : reste.substr(virgule + 1);
        piece = coquille::rogner(piece);
        if (piece.empty() || piece.size() > 8)
            continue;
        bool bon = true;
        for (char c : piece)
            bon = bon && alnum_ascii(c);
        if (!bon)
            continue;
        std::string code(piece);
        for (char& c : code)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return code;
    }
    return std::nullopt;
}

} // namespace zizuze::musique
