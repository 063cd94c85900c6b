// Small pure functions on text and bytes shared by every module: digests and keyed hashing, base64,
// hexadecimal and URL encoding, constant-time comparison, cleaning of texts for display,
// the Windows-1252 fallback and identifier shape checks. No state, safe on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zizuze::coquille {

using Octets = std::vector<std::uint8_t>;

// A read-only view of bytes that accepts texts as well as byte containers, so that callers
// can hash or compare a std::string and a std::vector<uint8_t> alike.
class VueOctets {
public:
    constexpr VueOctets() = default;
    constexpr VueOctets(std::span<const std::uint8_t> s) : donnees_(s.data()), taille_(s.size()) {}
    VueOctets(const Octets& v) : donnees_(v.data()), taille_(v.size()) {}
    template <std::size_t N>
    constexpr VueOctets(const std::array<std::uint8_t, N>& a) : donnees_(a.data()), taille_(N) {}
    VueOctets(std::string_view s)
        : donnees_(reinterpret_cast<const std::uint8_t*>(s.data())), taille_(s.size()) {}
    VueOctets(const std::string& s) : VueOctets(std::string_view(s)) {}
    VueOctets(const char* s) : VueOctets(std::string_view(s)) {}

    const std::uint8_t* data() const { return donnees_; }
    std::size_t size() const { return taille_; }
    bool empty() const { return taille_ == 0; }
    std::uint8_t operator[](std::size_t i) const { return donnees_[i]; }
    const std::uint8_t* begin() const { return donnees_; }
    const std::uint8_t* end() const { return donnees_ + taille_; }

private:
    const std::uint8_t* donnees_ = nullptr;
    std::size_t taille_ = 0;
};

// HMAC-SHA-256 of the pieces taken one after the other, under the key.
std::array<std::uint8_t, 32> empreinte_hmac(VueOctets cle, std::span<const VueOctets> morceaux);
std::array<std::uint8_t, 32> empreinte_hmac(VueOctets cle, std::initializer_list<VueOctets> morceaux);

// SHA-256 as 64 lowercase hex digits.
std::string sha256_hex(VueOctets octets);

// Strict reader for stored values and tickets: both alphabets, the first "=" ends the
// reading, any other byte (white space included) gives none.
std::optional<Octets> base64_decoder(std::string_view texte);

// Lenient reader for base64 sent by pages: ASCII white space anywhere and trailing "="
// are ignored; otherwise "base64 invalide".
std::expected<Octets, std::string> base64_souple(std::string_view texte);

// URL-safe alphabet, never any "=".
std::string base64url_sans_bourrage(VueOctets octets);

// Standard alphabet with "=" padding (HTTP headers such as the WebSocket handshake).
std::string base64_standard(VueOctets octets);

// Lower-case hexadecimal, two digits per byte.
std::string en_hexa(VueOctets octets);

// Percent-encoding of every byte but ASCII letters, digits and "-._~" (space gives %20).
std::string encoder_url(std::string_view texte);

// Equality that does not stop at the first difference (lengths are not secret).
bool egal_temps_constant(VueOctets a, VueOctets b);

// Drops control characters (below 32 and 127 to 159) except the line feed and keeps at
// most `maximum` characters. Nothing is trimmed.
std::string texte_propre(std::string_view texte, std::size_t maximum);

// "{name} — ZIZUZE", or "ZIZUZE" when the cleaned name is empty.
std::string titre_fenetre(std::string_view nom);

// Full Unicode lower-casing (root locale); invalid UTF-8 replaced first.
std::string minuscules_unicode(std::string_view texte);

// Full Unicode lower-casing, then the accented Latin-1 letters become plain letters.
std::string texte_sans_accents(std::string_view texte);

// UTF-8 (without its byte-order mark) when valid, else Windows-1252 byte by byte.
std::string decoder_cp1252(VueOctets octets);

// 8-4-4-4-12 hexadecimal digits of either case.
bool forme_uuid(std::string_view texte);

// 1 to 64 bytes, each "-" or a hexadecimal digit.
bool identifiant_hex_valide(std::string_view texte);

// Exactly 24 hexadecimal digits of either case: the id of a document window.
bool id_hex24_valide(std::string_view texte);

// --- UTF-8 tools used by the helpers above and by their callers ---

bool utf8_valide(std::string_view octets);

// Appends the UTF-8 form of one code point.
void ajouter_utf8(std::string& sortie, char32_t cp);

// The bytes as text, each invalid sequence replaced by U+FFFD (maximal subparts).
std::string texte_depuis_octets(std::string_view octets);

// Removes Unicode white space (the White_Space property) at both ends, and with it any of
// the ASCII characters of `aussi` ("." for file names, say).
std::string_view rogner(std::string_view texte);
std::string_view rogner(std::string_view texte, std::string_view aussi);

// The first `maximum` characters of a text (whole UTF-8 sequences).
std::string_view premiers_caracteres(std::string_view texte, std::size_t maximum);

// --- File names as text ---
// Linux names are bytes; records, ids and pages hold text. This form gives the bytes back:
// valid UTF-8 stays as it is, and each byte of an invalid sequence becomes U+FFFD followed by
// the variation selector U+E0100 + (byte - 0x80), which shows as U+FFFD alone. A U+FFFD that a
// name already follows with one of those selectors is itself written that way, byte by byte,
// so that no two names give one text.
std::string texte_de_nom(std::string_view octets);

// The bytes of the name whose text this is (the inverse of texte_de_nom). Any other text is
// taken as it is: a hand-typed name names the file of those characters.
std::string nom_de_texte(std::string_view texte);

// The name's text as shown before that form existed (each invalid sequence a lone U+FFFD):
// what older records hold for it.
std::string texte_repare_de_nom(std::string_view texte);

// Line and paragraph ends: LF, CR, VT, FF, NEL, U+2028, U+2029.
bool fin_de_ligne(char32_t cp);
// The text with each line end a space (one for CR LF), for names shown on one line.
std::string fins_de_ligne_en_espaces(std::string_view texte);

// A text shown to pages and phones (titles, names, plots): line breaks and tabs become
// spaces (one per CR LF) unless `lignes` keeps line feeds; other control characters, the
// bidirectional marks, embeddings, overrides and isolates, and the invisible format
// characters that only disguise a text (zero-width space, word joiner, soft hyphen, BOM...)
// are dropped; ZWJ and ZWNJ stay, as scripts and emoji need them. Invalid UTF-8 and the byte
// marks of texte_de_nom show as U+FFFD. At most `maximum` characters are kept.
std::string texte_montrable(std::string_view texte, std::size_t maximum, bool lignes = false);

// The first `maximum` characters that are not controls (U+0000–U+001F, U+007F–U+009F), the
// others dropped; invalid sequences become U+FFFD. For titles and names pages propose.
std::string caracteres_visibles(std::string_view texte, std::size_t maximum);

} // namespace zizuze::coquille
