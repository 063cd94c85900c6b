#include "coquille/texte.hpp"

#include <openssl/evp.h>
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace zizuze::coquille {

namespace {

// Reads one UTF-8 sequence. Returns its length; `valide` is false for an ill-formed
// sequence, whose length is then its maximal subpart (at least 1 byte).
std::size_t lire_sequence(std::string_view s, std::size_t i, char32_t& cp, bool& valide)
{
    const auto o = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = o(i);
    valide = true;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t reste;
    unsigned char bas = 0x80, haut = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        reste = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        reste = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) bas = 0xA0;
        if (b0 == 0xED) haut = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        reste = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) bas = 0x90;
        if (b0 == 0xF4) haut = 0x8F;
    } else {
        valide = false;
        cp = 0xFFFD;
        return 1;
    }
    std::size_t n = 1;
    while (reste > 0) {
        if (i + n >= s.size() || o(i + n) < bas || o(i + n) > haut) {
            valide = false;
            cp = 0xFFFD;
            return n;
        }
        cp = (cp << 6) | (o(i + n) & 0x3F);
        bas = 0x80;
        haut = 0xBF;
        ++n;
        --reste;
    }
    return n;
}

bool est_controle(char32_t cp) { return cp < 32 || (cp >= 127 && cp <= 159); }

// Calls f(code point, bytes of the sequence) for each character; invalid sequences come
// as U+FFFD.
template <class F>
void pour_chaque_caractere(std::string_view s, F&& f)
{
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        bool valide;
        std::size_t n = lire_sequence(s, i, cp, valide);
        if (!f(cp, valide ? s.substr(i, n) : std::string_view("\xEF\xBF\xBD")))
            return;
        i += n;
    }
}

// Value of a base64 character in either alphabet, -1 otherwise.
int valeur_base64(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

// Decodes characters already known to be valid, in groups of four; a last group of two or
// three gives one or two bytes, a single one nothing; leftover low bits are ignored.
Octets decoder_valeurs(const std::vector<std::uint8_t>& v)
{
    Octets sortie;
    sortie.reserve(v.size() / 4 * 3 + 2);
    std::size_t i = 0;
    for (; i + 4 <= v.size(); i += 4) {
        std::uint32_t g = (v[i] << 18) | (v[i + 1] << 12) | (v[i + 2] << 6) | v[i + 3];
        sortie.push_back(static_cast<std::uint8_t>(g >> 16));
        sortie.push_back(static_cast<std::uint8_t>(g >> 8));
        sortie.push_back(static_cast<std::uint8_t>(g));
    }
    std::size_t reste = v.size() - i;
    if (reste >= 2) {
        std::uint32_t g = (v[i] << 18) | (v[i + 1] << 12) | (reste == 3 ? v[i + 2] << 6 : 0);
        sortie.push_back(static_cast<std::uint8_t>(g >> 16));
        if (reste == 3)
            sortie.push_back(static_cast<std::uint8_t>(g >> 8));
    }
    return sortie;
}

std::string encoder_base64(VueOctets octets, const char* alphabet, bool bourrage)
{
    std::string sortie;
    sortie.reserve((octets.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= octets.size(); i += 3) {
        std::uint32_t g = (octets[i] << 16) | (octets[i + 1] << 8) | octets[i + 2];
        sortie.push_back(alphabet[(g >> 18) & 63]);
        sortie.push_back(alphabet[(g >> 12) & 63]);
        sortie.push_back(alphabet[(g >> 6) & 63]);
        sortie.push_back(alphabet[g & 63]);
    }
    std::size_t reste = octets.size() - i;
    if (reste > 0) {
        std::uint32_t g = (octets[i] << 16) | (reste == 2 ? octets[i + 1] << 8 : 0);
        sortie.push_back(alphabet[(g >> 18) & 63]);
        sortie.push_back(alphabet[(g >> 12) & 63]);
        if (reste == 2)
            sortie.push_back(alphabet[(g >> 6) & 63]);
        if (bourrage)
            sortie.append(reste == 2 ? "=" : "==");
    }
    return sortie;
}

struct LibererCtx {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

bool est_hexa(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

void ajouter_utf8(std::string& sortie, char32_t cp)
{
    if (cp < 0x80) {
        sortie.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        sortie.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        sortie.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        sortie.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        sortie.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        sortie.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        sortie.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        sortie.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        sortie.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        sortie.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::array<std::uint8_t, 32> empreinte_hmac(VueOctets cle, std::span<const VueOctets> morceaux)
{
    // HMAC written out over SHA-256 so that every key length, the empty one included,
    // takes the same path.
    // The digest is looked up once: a request's ticket check runs this four times, and the
    // library would search its providers again at each start.
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    std::unique_ptr<EVP_MD_CTX, LibererCtx> ctx(EVP_MD_CTX_new());
    std::array<std::uint8_t, 32> resultat{};
    if (!ctx || !sha256)
        std::abort();
    auto sha = [&](std::initializer_list<VueOctets> parties, std::span<const VueOctets> suite,
                   std::uint8_t* sortie) {
        unsigned int n = 0;
        if (EVP_DigestInit_ex(ctx.get(), sha256, nullptr) != 1)
            std::abort();
        for (const auto& p : parties)
            EVP_DigestUpdate(ctx.get(), p.data(), p.size());
        for (const auto& p : suite)
            EVP_DigestUpdate(ctx.get(), p.data(), p.size());
        if (EVP_DigestFinal_ex(ctx.get(), sortie, &n) != 1)
            std::abort();
    };
    std::array<std::uint8_t, 64> bloc{};
    if (cle.size() > 64) {
        sha({cle}, {}, bloc.data());
    } else {
        for (std::size_t i = 0; i < cle.size(); ++i)
            bloc[i] = cle[i];
    }
    std::array<std::uint8_t, 64> interne{}, externe{};
    for (std::size_t i = 0; i < 64; ++i) {
        interne[i] = bloc[i] ^ 0x36;
        externe[i] = bloc[i] ^ 0x5C;
    }
    std::array<std::uint8_t, 32> intermediaire{};
    sha({interne}, morceaux, intermediaire.data());
    sha({externe, intermediaire}, {}, resultat.data());
    return resultat;
}

std::array<std::uint8_t, 32> empreinte_hmac(VueOctets cle, std::initializer_list<VueOctets> morceaux)
{
    return empreinte_hmac(cle, std::span<const VueOctets>(morceaux.begin(), morceaux.size()));
}

std::string sha256_hex(VueOctets octets)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int taille = 0;
    // The empty view may point nowhere: the digest of nothing is asked with a valid pointer.
    static const char rien = 0;
    const void* debut = octets.empty() ? static_cast<const void*>(&rien) : octets.data();
    if (EVP_Digest(debut, octets.size(), md.data(), &taille, EVP_sha256(), nullptr) != 1)
        return {};
    return en_hexa(std::span<const std::uint8_t>(md.data(), taille));
}

std::optional<Octets> base64_decoder(std::string_view texte)
{
    std::vector<std::uint8_t> valeurs;
    valeurs.reserve(texte.size());
    for (unsigned char c : texte) {
        if (c == '=')
            break;
        int v = valeur_base64(c);
        if (v < 0)
            return std::nullopt;
        valeurs.push_back(static_cast<std::uint8_t>(v));
    }
    return decoder_valeurs(valeurs);
}

std::expected<Octets, std::string> base64_souple(std::string_view texte)
{
    std::string net;
    net.reserve(texte.size());
    for (char c : texte)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r')
            net.push_back(c);
    while (!net.empty() && net.back() == '=')
        net.pop_back();
    if (net.size() % 4 == 1)
        return std::unexpected(std::string("base64 invalide"));
    std::vector<std::uint8_t> valeurs;
    valeurs.reserve(net.size());
    for (unsigned char c : net) {
        int v = valeur_base64(c);
        if (v < 0)
            return std::unexpected(std::string("base64 invalide"));
        valeurs.push_back(static_cast<std::uint8_t>(v));
    }
    return decoder_valeurs(valeurs);
}

std::string base64url_sans_bourrage(VueOctets octets)
{
    return encoder_base64(octets, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", false);
}

std::string base64_standard(VueOctets octets)
{
    return encoder_base64(octets, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", true);
}

std::string en_hexa(VueOctets octets)
{
    static constexpr char chiffres[] = "0123456789abcdef";
    std::string sortie(octets.size() * 2, '\0');
    for (std::size_t i = 0; i < octets.size(); ++i) {
        sortie[2 * i] = chiffres[octets[i] >> 4];
        sortie[2 * i + 1] = chiffres[octets[i] & 15];
    }
    return sortie;
}

std::string encoder_url(std::string_view texte)
{
    static constexpr char chiffres[] = "0123456789ABCDEF";
    std::string sortie;
    sortie.reserve(texte.size());
    for (unsigned char c : texte) {
        bool garde = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (garde) {
            sortie.push_back(static_cast<char>(c));
        } else {
            sortie.push_back('%');
            sortie.push_back(chiffres[c >> 4]);
            sortie.push_back(chiffres[c & 15]);
        }
    }
    return sortie;
}

bool egal_temps_constant(VueOctets a, VueOctets b)
{
    if (a.size() != b.size())
        return false;
    // Eight bytes at a time; the empty asm keeps the compiler from ending the loop at the
    // first difference it could see.
    std::uint64_t cumul = 0;
    std::size_t i = 0;
    for (; a.size() - i >= 8; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        cumul |= x ^ y;
        asm volatile("" : "+r"(cumul));
    }
    for (; i < a.size(); ++i) {
        cumul |= static_cast<std::uint8_t>(a[i] ^ b[i]);
        asm volatile("" : "+r"(cumul));
    }
    return cumul == 0;
}

std::string texte_propre(std::string_view texte, std::size_t maximum)
{
    std::string sortie;
    std::size_t gardes = 0;
    pour_chaque_caractere(texte, [&](char32_t cp, std::string_view seq) {
        if (gardes >= maximum)
            return false;
        if (est_controle(cp) && cp != U'\n')
            return true;
        sortie.append(seq);
        ++gardes;
        return true;
    });
    return sortie;
}

std::string titre_fenetre(std::string_view nom)
{
    std::string net;
    std::size_t gardes = 0;
    pour_chaque_caractere(nom, [&](char32_t cp, std::string_view seq) {
        if (gardes >= 120)
            return false;
        if (est_controle(cp))
            return true;
        net.append(seq);
        ++gardes;
        return true;
    });
    std::string_view rogne = rogner(net);
    if (rogne.empty())
        return "ZIZUZE";
    return std::string(rogne) + " \u2014 ZIZUZE";
}

std::string minuscules_unicode(std::string_view texte)
{
    std::string propre = texte_depuis_octets(texte);
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> carte(ucasemap_open("", 0, &err), &ucasemap_close);
    std::string minuscules;
    if (U_SUCCESS(err)) {
        minuscules.resize(propre.size() * 3 + 16);
        int32_t n = ucasemap_utf8ToLower(carte.get(), minuscules.data(), static_cast<int32_t>(minuscules.size()),
                                         propre.data(), static_cast<int32_t>(propre.size()), &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            err = U_ZERO_ERROR;
            minuscules.resize(static_cast<std::size_t>(n));
            n = ucasemap_utf8ToLower(carte.get(), minuscules.data(), n, propre.data(),
                                     static_cast<int32_t>(propre.size()), &err);
        }
        minuscules.resize(U_SUCCESS(err) ? static_cast<std::size_t>(n) : 0);
    }
    if (U_FAILURE(err))
        minuscules = propre;
    return minuscules;
}

std::string texte_sans_accents(std::string_view texte)
{
    const std::string minuscules = minuscules_unicode(texte);
    std::string sortie;
    sortie.reserve(minuscules.size());
    pour_chaque_caractere(minuscules, [&](char32_t cp, std::string_view seq) {
        char plat = 0;
        if (cp >= 0xE0 && cp <= 0xE5) plat = 'a';
        else if (cp == 0xE7) plat = 'c';
        else if (cp >= 0xE8 && cp <= 0xEB) plat = 'e';
        else if (cp >= 0xEC && cp <= 0xEF) plat = 'i';
        else if (cp == 0xF1) plat = 'n';
        else if (cp >= 0xF2 && cp <= 0xF6) plat = 'o';
        else if (cp >= 0xF9 && cp <= 0xFC) plat = 'u';
        else if (cp == 0xFD || cp == 0xFF) plat = 'y';
        if (plat)
            sortie.push_back(plat);
        else
            sortie.append(seq);
        return true;
    });
    return sortie;
}

std::string decoder_cp1252(VueOctets octets)
{
    std::string_view s(reinterpret_cast<const char*>(octets.data()), octets.size());
    if (s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF")
        s.remove_prefix(3);
    if (utf8_valide(s))
        return std::string(s);
    // 0x80-0x9F of the WHATWG windows-1252 index; the five unassigned bytes keep their value.
    static constexpr char16_t c1[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string sortie;
    sortie.reserve(s.size() * 2);
    for (unsigned char c : s)
        ajouter_utf8(sortie, (c >= 0x80 && c <= 0x9F) ? c1[c - 0x80] : c);
    return sortie;
}

bool forme_uuid(std::string_view t)
{
    if (t.size() != 36)
        return false;
    for (std::size_t i = 0; i < 36; ++i) {
        bool tiret = i == 8 || i == 13 || i == 18 || i == 23;
        if (tiret ? t[i] != '-' : !est_hexa(static_cast<unsigned char>(t[i])))
            return false;
    }
    return true;
}

bool identifiant_hex_valide(std::string_view t)
{
    if (t.empty() || t.size() > 64)
        return false;
    for (unsigned char c : t)
        if (c != '-' && !est_hexa(c))
            return false;
    return true;
}

bool id_hex24_valide(std::string_view t)
{
    if (t.size() != 24)
        return false;
    for (unsigned char c : t)
        if (!est_hexa(c))
            return false;
    return true;
}

bool utf8_valide(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        bool valide;
        i += lire_sequence(s, i, cp, valide);
        if (!valide)
            return false;
    }
    return true;
}

std::string texte_depuis_octets(std::string_view octets)
{
    if (utf8_valide(octets))
        return std::string(octets);
    std::string sortie;
    sortie.reserve(octets.size() + 8);
    pour_chaque_caractere(octets, [&](char32_t, std::string_view seq) {
        sortie.append(seq);
        return true;
    });
    return sortie;
}

std::string_view rogner(std::string_view texte)
{
    return rogner(texte, {});
}

std::string_view rogner(std::string_view texte, std::string_view aussi)
{
    auto a_retirer = [aussi](char32_t cp) {
        return u_isUWhiteSpace(static_cast<UChar32>(cp)) ||
               (cp < 0x80 && aussi.find(static_cast<char>(cp)) != std::string_view::npos);
    };
    // From the front: skip whole white-space characters.
    std::size_t debut = 0;
    while (debut < texte.size()) {
        char32_t cp;
        bool valide;
        std::size_t n = lire_sequence(texte, debut, cp, valide);
        if (!valide || !a_retirer(cp))
            break;
        debut += n;
    }
    // From the back: find the start of the last character each time.
    std::size_t fin = texte.size();
    while (fin > debut) {
        std::size_t d = fin - 1;
        while (d > debut && fin - d < 4 && (static_cast<unsigned char>(texte[d]) & 0xC0) == 0x80)
            --d;
        char32_t cp;
        bool valide;
        std::size_t n = lire_sequence(texte, d, cp, valide);
        if (!valide || d + n != fin || !a_retirer(cp))
            break;
        fin = d;
    }
    return texte.substr(debut, fin - debut);
}

std::string_view premiers_caracteres(std::string_view texte, std::size_t maximum)
{
    std::size_t i = 0, compte = 0;
    while (i < texte.size() && compte < maximum) {
        char32_t cp;
        bool valide;
        i += lire_sequence(texte, i, cp, valide);
        ++compte;
    }
    return texte.substr(0, i);
}

std::string caracteres_visibles(std::string_view texte, std::size_t maximum)
{
    std::string r;
    std::size_t compte = 0;
    for (std::size_t i = 0; i < texte.size() && compte < maximum;) {
        char32_t cp;
        bool valide;
        i += lire_sequence(texte, i, cp, valide);
        if (!valide)
            cp = 0xFFFD;
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
            continue;
        ajouter_utf8(r, cp);
        ++compte;
    }
    return r;
}

namespace {

constexpr char32_t MARQUE_OCTET = 0xE0100; // U+E0100..U+E017F stand for the bytes 0x80..0xFF
constexpr std::string_view REMPLACEMENT = "\xEF\xBF\xBD";

bool marque_octet(char32_t cp) { return cp >= MARQUE_OCTET && cp < MARQUE_OCTET + 0x80; }

// The code point at i, when it is a valid sequence; 0 otherwise (0 is never looked for).
char32_t caractere_valide(std::string_view s, std::size_t i, std::size_t& n)
{
    if (i >= s.size()) {
        n = 0;
        return 0;
    }
    char32_t cp;
    bool valide;
    n = lire_sequence(s, i, cp, valide);
    return valide ? cp : 0;
}

void ajouter_marque(std::string& sortie, unsigned char octet)
{
    sortie.append(REMPLACEMENT);
    ajouter_utf8(sortie, MARQUE_OCTET + (octet - 0x80u));
}

// Invisible format characters that only hide or reorder what a text shows.
bool deguisement(char32_t cp)
{
    return cp == 0x00AD || cp == 0x061C || cp == 0x200B || (cp >= 0x200E && cp <= 0x200F) ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
           (cp >= 0xFFF9 && cp <= 0xFFFB);
}

} // namespace

bool fin_de_ligne(char32_t cp)
{
    return cp == U'\n' || cp == U'\r' || cp == U'\v' || cp == U'\f' || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

std::string texte_de_nom(std::string_view octets)
{
    if (utf8_valide(octets) && octets.find(REMPLACEMENT) == std::string_view::npos)
        return std::string(octets);
    std::string sortie;
    sortie.reserve(octets.size() + 16);
    for (std::size_t i = 0; i < octets.size();) {
        char32_t cp;
        bool valide;
        const std::size_t n = lire_sequence(octets, i, cp, valide);
        std::size_t n2 = 0;
        const bool a_marquer = !valide || (cp == 0xFFFD && marque_octet(caractere_valide(octets, i + n, n2)));
        if (a_marquer) {
            for (std::size_t k = i; k < i + n; ++k)
                ajouter_marque(sortie, static_cast<unsigned char>(octets[k]));
        } else {
            sortie.append(octets.substr(i, n));
        }
        i += n;
    }
    return sortie;
}

std::string nom_de_texte(std::string_view texte)
{
    if (texte.find(REMPLACEMENT) == std::string_view::npos)
        return std::string(texte);
    std::string sortie;
    sortie.reserve(texte.size());
    for (std::size_t i = 0; i < texte.size();) {
        std::size_t n = 0, n2 = 0;
        const char32_t cp = caractere_valide(texte, i, n);
        if (cp == 0xFFFD) {
            if (const char32_t m = caractere_valide(texte, i + n, n2); marque_octet(m)) {
                sortie.push_back(static_cast<char>(0x80 + (m - MARQUE_OCTET)));
                i += n + n2;
                continue;
            }
        }
        sortie.append(texte.substr(i, n));
        i += n;
    }
    return sortie;
}

std::string texte_repare_de_nom(std::string_view texte) { return texte_depuis_octets(nom_de_texte(texte)); }

std::string fins_de_ligne_en_espaces(std::string_view texte)
{
    std::string r;
    r.reserve(texte.size());
    for (std::size_t i = 0; i < texte.size();) {
        char32_t cp;
        bool valide;
        const std::size_t n = lire_sequence(texte, i, cp, valide);
        if (valide && fin_de_ligne(cp)) {
            if (!(cp == U'\r' && i + 1 < texte.size() && texte[i + 1] == '\n'))
                r.push_back(' ');
        } else {
            r.append(texte.substr(i, n));
        }
        i += n;
    }
    return r;
}

std::string texte_montrable(std::string_view texte, std::size_t maximum, bool lignes)
{
    std::string r;
    std::size_t compte = 0;
    char32_t precedent = 0;
    for (std::size_t i = 0; i < texte.size() && compte < maximum;) {
        char32_t cp;
        bool valide;
        i += lire_sequence(texte, i, cp, valide);
        if (!valide)
            cp = 0xFFFD;
        const char32_t avant = precedent;
        precedent = cp;
        // The byte mark of a name shows as the U+FFFD before it.
        if (marque_octet(cp) && avant == 0xFFFD)
            continue;
        // CR LF is one break.
        if (cp == U'\r' && i < texte.size() && texte[i] == '\n')
            continue;
        if (cp == U'\t' || fin_de_ligne(cp)) {
            r.push_back(lignes && cp != U'\t' ? '\n' : ' ');
            ++compte;
            continue;
        }
        if (est_controle(cp) || deguisement(cp))
            continue;
        ajouter_utf8(r, cp);
        ++compte;
    }
    return r;
}

} // namespace zizuze::coquille
