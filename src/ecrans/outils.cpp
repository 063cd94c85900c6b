#include "ecrans/outils.hpp"
#include "coquille/texte.hpp"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>

#include <fmt/core.h>
#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "ecrans/requete.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::ecrans {

namespace {

std::string_view extension_de(std::string_view nom)
{
    const auto point = nom.rfind('.');
    if (point == std::string_view::npos)
        return {};
    return nom.substr(point + 1);
}

// Decodes UTF-8 (assumed valid) into code points.
std::vector<char32_t> en_points(std::string_view s)
{
    std::vector<char32_t> points;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    for (int32_t i = 0; i < u.length();) {
        const UChar32 c = u.char32At(i);
        points.push_back(static_cast<char32_t>(c));
        i += U16_LENGTH(c);
    }
    return points;
}

std::string en_utf8(const std::vector<char32_t>& points, std::size_t debut = 0, std::size_t fin = SIZE_MAX)
{
    std::string s;
    fin = std::min(fin, points.size());
    for (std::size_t i = debut; i < fin; ++i) {
        const auto c = points[i];
        coquille::ajouter_utf8(s, c);
    }
    return s;
}

bool espace_unicode(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

void rogner_points(std::vector<char32_t>& p)
{
    while (!p.empty() && espace_unicode(p.back()))
        p.pop_back();
    std::size_t i = 0;
    while (i < p.size() && espace_unicode(p[i]))
        ++i;
    p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(i));
}

bool invisible_ou_interdit(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    if (c == 0xAD || c == 0x61C || c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB))
        return true;
    return c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' || c == '|';
}

// Longest prefix of a UTF-8 text that fits `octets` bytes without cutting a character.
std::string_view couper_octets(std::string_view s, std::size_t octets)
{
    if (s.size() <= octets)
        return s;
    std::size_t n = octets;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

} // namespace

// ---------------------------------------------------------------- ranges

ResultatPlage ecrans_plage(std::optional<std::string_view> valeur, std::uint64_t taille)
{
    if (!valeur)
        return SansPlage{};
    auto v = rogner(*valeur);
    if (!v.starts_with("bytes=") || v.find(',') != std::string_view::npos)
        return SansPlage{};
    v.remove_prefix(6);
    const auto tiret = v.find('-');
    if (tiret == std::string_view::npos)
        return SansPlage{};
    const auto a = rogner(v.substr(0, tiret));
    const auto b = rogner(v.substr(tiret + 1));
    if (!a.empty()) {
        const auto debut = plateforme::lire_decimal(a);
        if (!debut)
            return SansPlage{};
        if (*debut >= taille)
            return PlageInvalide{};
        std::uint64_t fin = taille - 1;
        if (!b.empty()) {
            const auto f = plateforme::lire_decimal(b);
            if (!f || *f < *debut)
                return SansPlage{};
            fin = std::min(*f, taille - 1);
        }
        return PlageOctets{*debut, fin};
    }
    if (b.empty())
        return SansPlage{};
    const auto n = plateforme::lire_decimal(b);
    if (!n)
        return SansPlage{};
    if (*n == 0 || taille == 0)
        return PlageInvalide{};
    return PlageOctets{*n >= taille ? 0 : taille - *n, taille - 1};
}

std::optional<std::string_view> categorie_par_extension(std::string_view nom)
{
    const auto point = nom.rfind('.');
    if (point == std::string_view::npos)
        return std::nullopt;
    const auto ext = nom.substr(point + 1);
    if (!utf8_valide(ext))
        return std::nullopt;
    const auto e = plateforme::minuscules_ascii(ext);
    static const std::set<std::string, std::less<>> videos{
        "mp4", "m4v", "mkv", "webm", "mov", "avi", "ts", "m2ts", "mts", "m2t", "3gp", "3g2", "wmv",
        "asf", "flv", "f4v", "ogm", "ogv", "vob", "mpg", "mpeg", "m2v", "divx", "rm", "rmvb", "mxf"};
    static const std::set<std::string, std::less<>> images{"jpg", "jpeg", "png", "gif", "webp", "heic", "heif", "bmp"};
    static const std::set<std::string, std::less<>> musiques{"mp3", "m4a", "m4b", "aac", "flac", "ogg", "opus", "wav"};
    if (videos.contains(e))
        return "video";
    if (images.contains(e))
        return "image";
    if (musiques.contains(e))
        return "musique";
    return std::nullopt;
}

std::string_view type_mime_par_extension(std::string_view nom)
{
    const auto e = plateforme::minuscules_ascii(extension_de(nom));
    static const std::pair<std::string_view, std::string_view> table[] = {
        {"mp4", "video/mp4"}, {"m4v", "video/x-m4v"}, {"mkv", "video/x-matroska"}, {"webm", "video/webm"},
        {"mov", "video/quicktime"}, {"avi", "video/x-msvideo"}, {"ts", "video/mp2t"}, {"m2ts", "video/mp2t"},
        {"mts", "video/mp2t"}, {"m2t", "video/mp2t"}, {"3gp", "video/3gpp"}, {"3g2", "video/3gpp2"},
        {"wmv", "video/x-ms-wmv"}, {"asf", "video/x-ms-asf"}, {"flv", "video/x-flv"}, {"f4v", "video/mp4"},
        {"ogm", "video/ogg"}, {"ogv", "video/ogg"}, {"vob", "video/mpeg"}, {"mpg", "video/mpeg"},
        {"mpeg", "video/mpeg"}, {"m2v", "video/mpeg"}, {"divx", "video/x-msvideo"}, {"rm", "application/vnd.rn-realmedia"},
        {"rmvb", "application/vnd.rn-realmedia-vbr"}, {"mxf", "application/mxf"},
        {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"png", "image/png"}, {"gif", "image/gif"},
        {"webp", "image/webp"}, {"heic", "image/heic"}, {"heif", "image/heif"}, {"bmp", "image/bmp"},
        {"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"}, {"m4b", "audio/mp4"}, {"aac", "audio/aac"},
        {"flac", "audio/flac"}, {"ogg", "audio/ogg"}, {"opus", "audio/ogg"}, {"wav", "audio/wav"},
    };
    for (const auto& [ext, type] : table)
        if (ext == e)
            return type;
    return "application/octet-stream";
}

// ---------------------------------------------------------------- music streams

NatureReseau nature_reseau(std::optional<std::string_view> r)
{
    if (r && (*r == "ethernet" || *r == "wifi" || *r == "maison"))
        return NatureReseau::Maison;
    if (r && *r == "faible")
        return NatureReseau::Faible;
    return NatureReseau::Autre;
}

std::optional<std::uint32_t> lire_debut_ms(std::optional<std::string_view> d)
{
    if (!d || d->empty())
        return 0u;
    if (d->size() > 9)
        return std::nullopt;
    std::uint32_t v = 0;
    for (char c : *d) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (v > 86'400'000u)
        return std::nullopt;
    return v;
}

std::string nom_envoi(std::optional<std::uint32_t> debit_kbps)
{
    return debit_kbps ? fmt::format("converti-{}", *debit_kbps) : std::string("original");
}

std::expected<std::vector<std::string>, std::string>
arguments_conversion(const std::filesystem::path& piste, bool aac, std::uint32_t debit, std::uint32_t debut_ms)
{
    if (debit != 128 && debit != 256 && debit != 320)
        return std::unexpected(fmt::format("débit refusé : {}", debit));
    std::vector<std::string> a{"-nostdin", "-hide_banner", "-nostats", "-loglevel", "error",
                               "-protocol_whitelist", "file", "-format_whitelist",
                               "mp3,flac,ogg,mov,aac,wav,w64,aiff,asf"};
    if (debut_ms != 0) {
        a.push_back("-ss");
        a.push_back(fmt::format("{}.{:03}", debut_ms / 1000, debut_ms % 1000));
    }
    a.push_back("-i");
    a.push_back("file:" + piste.native()); // the path's own bytes, UTF-8 or not
    for (const char* x : {"-map", "0:a:0", "-vn", "-sn", "-dn", "-map_metadata", "-1", "-map_chapters", "-1", "-ac", "2"})
        a.emplace_back(x);
    const auto b = fmt::format("{}k", debit);
    if (aac) {
        for (const auto& x : {std::string("-c:a"), std::string("aac"), std::string("-b:a"), b, std::string("-f"),
                              std::string("adts"), std::string("pipe:1")})
            a.push_back(x);
    } else {
        for (const auto& x : {std::string("-c:a"), std::string("libopus"), std::string("-b:a"), b, std::string("-vbr"),
                              std::string("on"), std::string("-ar"), std::string("48000"), std::string("-f"),
                              std::string("ogg"), std::string("pipe:1")})
            a.push_back(x);
    }
    return a;
}

// ---------------------------------------------------------------- uploads

std::optional<std::string> ecrans_nom_depot(std::optional<std::string_view> nom)
{
    if (!nom)
        return std::nullopt;
    auto n = *nom;
    const auto barre = n.find_last_of("/\\");
    if (barre != std::string_view::npos)
        n.remove_prefix(barre + 1);
    const auto repare = utf8_repare(n);
    std::vector<char32_t> p;
    for (auto c : en_points(repare))
        if (!invisible_ou_interdit(c))
            p.push_back(c);
    rogner_points(p);
    while (!p.empty() && (p.back() == '.' || p.back() == ' '))
        p.pop_back();
    rogner_points(p);
    if (p.empty() || p.front() == '.')
        return std::nullopt;
    std::string resultat = en_utf8(p);

    // Names are cut in bytes, at a character boundary, so that the name with its extension
    // stays at most 240 bytes (file systems keep 255, the numbering needs a few more).
    constexpr std::size_t MAX_OCTETS = 240;
    if (resultat.size() > MAX_OCTETS) {
        const auto ext = extension_de(resultat);
        const bool avec_ext = !ext.empty() && resultat.rfind('.') != 0 && ext.size() + 1 < MAX_OCTETS / 2;
        const std::size_t place = avec_ext ? MAX_OCTETS - ext.size() - 1 : MAX_OCTETS;
        std::string tronc(couper_octets(resultat, place));
        while (!tronc.empty() && (tronc.back() == '.' || tronc.back() == ' '))
            tronc.pop_back();
        if (avec_ext) {
            tronc.push_back('.');
            tronc.append(ext);
        }
        resultat = std::move(tronc);
        if (resultat.empty() || resultat.front() == '.')
            return std::nullopt;
    }

    // Reserved device names of Windows, for files that travel on to such systems.
    auto avant = std::string_view(resultat).substr(0, resultat.find('.'));
    auto pa = en_points(std::string(avant));
    rogner_points(pa);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(en_utf8(pa));
    u.toUpper(icu::Locale::getRoot());
    std::string haut;
    u.toUTF8String(haut);
    bool reserve = haut == "CON" || haut == "PRN" || haut == "AUX" || haut == "NUL" || haut == "CONIN$" ||
                   haut == "CONOUT$";
    for (std::string_view pre : {"COM", "LPT"}) {
        if (haut.starts_with(pre)) {
            const auto suite = std::string_view(haut).substr(3);
            if ((suite.size() == 1 && suite[0] >= '0' && suite[0] <= '9') || suite == "\u00B9" || suite == "\u00B2" ||
                suite == "\u00B3")
                reserve = true;
        }
    }
    if (reserve)
        resultat.insert(resultat.begin(), '_');
    return resultat;
}

std::string nom_libre(std::string_view nom, const std::filesystem::path& dossier)
{
    struct stat st {};
    if (::lstat((dossier / std::string(nom)).c_str(), &st) != 0)
        return std::string(nom);
    const auto point = nom.rfind('.');
    const bool avec_ext = point != std::string_view::npos && point > 0;
    const auto tronc = avec_ext ? nom.substr(0, point) : nom;
    const auto ext = avec_ext ? nom.substr(point + 1) : std::string_view();
    for (std::uint64_t n = 2;; ++n) {
        auto candidat = avec_ext ? fmt::format("{} ({}).{}", tronc, n, ext) : fmt::format("{} ({})", tronc, n);
        if (::lstat((dossier / candidat).c_str(), &st) != 0)
            return candidat;
    }
}

// ---------------------------------------------------------------- listings

std::string utf8_repare(std::string_view o)
{
    if (utf8_valide(o))
        return std::string(o);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(o.data(), static_cast<int32_t>(o.size())));
    std::string s;
    u.toUTF8String(s);
    return s;
}

std::string minuscules(std::string_view texte)
{
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(texte.data(), static_cast<int32_t>(texte.size())));
    u.toLower(icu::Locale::getRoot());
    std::string s;
    u.toUTF8String(s);
    return s;
}

std::size_t nombre_caracteres(std::string_view t)
{
    std::size_t n = 0;
    for (char c : t)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

std::string premiers_caracteres(std::string_view t, std::size_t n)
{
    std::size_t i = 0, vus = 0;
    for (; i < t.size(); ++i) {
        if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) {
            if (vus == n)
                break;
            ++vus;
        }
    }
    return std::string(t.substr(0, i));
}

bool ordre_dossiers_puis_nom(const EntreeListe& a, const EntreeListe& b)
{
    const bool da = a.genre == "dossier", db = b.genre == "dossier";
    if (da != db)
        return da;
    return minuscules(utf8_repare(a.nom)) < minuscules(utf8_repare(b.nom));
}

void ids_et_versions(std::unordered_set<std::string>& ensemble, const nlohmann::json& liste)
{
    if (!liste.is_array())
        return;
    for (const auto& e : liste) {
        if (!e.is_object())
            continue;
        if (auto id = e.find("id"); id != e.end() && id->is_string())
            ensemble.insert(id->get<std::string>());
        if (auto v = e.find("versions"); v != e.end() && v->is_array())
            for (const auto& x : *v)
                if (x.is_object())
                    if (auto id = x.find("id"); id != x.end() && id->is_string())
                        ensemble.insert(id->get<std::string>());
    }
}

std::optional<std::vector<std::string>> ecrans_cles_32(const nlohmann::json* liste)
{
    if (!liste || !liste->is_array())
        return std::nullopt;
    std::vector<std::string> cles;
    for (const auto& e : *liste) {
        if (cles.size() >= 500)
            break;
        if (!e.is_string())
            continue;
        const auto& s = e.get_ref<const std::string&>();
        if (s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            }))
            cles.push_back(s);
    }
    return cles;
}

std::vector<std::filesystem::path> racines_canoniques(const std::vector<std::string>& dossiers)
{
    std::vector<std::filesystem::path> r;
    for (const auto& d : dossiers) {
        std::error_code ec;
        auto c = std::filesystem::canonical(d, ec);
        if (!ec)
            r.push_back(std::move(c));
    }
    return r;
}

// ---------------------------------------------------------------- relay address

std::expected<AdresseRelais, std::string> relais_adresse(std::string_view t)
{
    AdresseRelais a;
    if (t.starts_with("wss://")) {
        a.tls = true;
        a.port = 443;
        t.remove_prefix(6);
    } else if (t.starts_with("ws://")) {
        a.tls = false;
        a.port = 80;
        t.remove_prefix(5);
    } else {
        return std::unexpected(std::string("wss:// attendu"));
    }
    const auto barre = t.find('/');
    const auto autorite = t.substr(0, barre);
    a.chemin = barre == std::string_view::npos ? std::string("/") : std::string(t.substr(barre));
    if (a.chemin.find_first_of("?# ") != std::string::npos)
        return std::unexpected(std::string("chemin invalide"));
    std::string_view hote = autorite;
    if (const auto dp = autorite.rfind(':'); dp != std::string_view::npos) {
        auto p = autorite.substr(dp + 1);
        const auto v = plateforme::lire_decimal(p);
        if (!v || *v > 65535)
            return std::unexpected(std::string("port invalide"));
        a.port = static_cast<std::uint16_t>(*v);
        hote = autorite.substr(0, dp);
    }
    if (hote.empty() || !std::all_of(hote.begin(), hote.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        }))
        return std::unexpected(fmt::format("hôte invalide : {}", hote));
    a.hote = std::string(hote);
    if (!a.tls && a.hote != "127.0.0.1" && a.hote != "localhost")
        return std::unexpected(std::string("en clair : boucle locale seulement"));
    return a;
}

// ---------------------------------------------------------------- addresses

bool adresse_privee(const std::string& texte)
{
    unsigned char o[16];
    const unsigned char* v4 = nullptr;
    if (inet_pton(AF_INET, texte.c_str(), o) == 1) {
        v4 = o;
    } else if (inet_pton(AF_INET6, texte.c_str(), o) == 1) {
        static const unsigned char prefixe[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (std::equal(prefixe, prefixe + 12, o))
            v4 = o + 12;
    }
    if (!v4)
        return false;
    return v4[0] == 10 || v4[0] == 127 || (v4[0] == 169 && v4[1] == 254) || (v4[0] == 172 && v4[1] >= 16 && v4[1] <= 31) ||
           (v4[0] == 192 && v4[1] == 168);
}

} // namespace zizuze::ecrans
