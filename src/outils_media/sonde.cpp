#include "outils_media/sonde.hpp"

#include "coquille/fils/sorties.hpp"
#include "coquille/texte.hpp"
#include "outils_media/execution.hpp"
#include "caracteres/langues.hpp"
#include "caracteres/unicode.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace zizuze::outils_media {

namespace {

using nlohmann::json;

const json* champ(const json& objet, std::string_view cle)
{
    if (!objet.is_object())
        return nullptr;
    auto it = objet.find(cle);
    return it == objet.end() ? nullptr : &*it;
}

const json* champ(const json& objet, std::string_view cle, std::string_view sous_cle)
{
    const json* o = champ(objet, cle);
    return o ? champ(*o, sous_cle) : nullptr;
}

std::optional<std::string> texte(const json* v)
{
    if (!v || !v->is_string())
        return std::nullopt;
    return v->get<std::string>();
}

std::optional<std::string> texte_coupe(const json* v, std::size_t maximum)
{
    auto t = texte(v);
    if (!t)
        return std::nullopt;
    return std::string(coquille::premiers_caracteres(*t, maximum));
}

template <class T>
std::optional<T> entier_positif(const json* v)
{
    if (!v || !v->is_number_integer())
        return std::nullopt;
    if (v->is_number_unsigned()) {
        const auto n = v->get<std::uint64_t>();
        return n <= std::numeric_limits<T>::max() ? std::optional<T>(static_cast<T>(n)) : std::nullopt;
    }
    const auto n = v->get<std::int64_t>();
    if (n < 0 || static_cast<std::uint64_t>(n) > std::numeric_limits<T>::max())
        return std::nullopt;
    return static_cast<T>(n);
}

// A disposition flag is set only by the JSON integer 1.
bool drapeau(const json& flux, std::string_view nom)
{
    const json* v = champ(flux, "disposition", nom);
    return v && v->is_number_integer() && !v->is_number_float() &&
           (v->is_number_unsigned() ? v->get<std::uint64_t>() == 1 : v->get<std::int64_t>() == 1);
}

std::optional<double> flottant(const json* v)
{
    auto t = texte(v);
    if (!t)
        return std::nullopt;
    auto f = coquille::detail::lire_flottant(*t);
    if (!f || !std::isfinite(*f))
        return std::nullopt;
    return *f;
}

// Cleaned, kept as cleaned (not trimmed), dropped when only blanks are left.
std::optional<std::string> titre(const json* v, std::size_t maximum)
{
    auto t = texte(v);
    if (!t)
        return std::nullopt;
    std::string propre = coquille::texte_propre(*t, maximum);
    if (coquille::rogner(propre).empty())
        return std::nullopt;
    return propre;
}

std::optional<std::string> langue(const json& flux)
{
    return sonde_langue(texte(champ(flux, "tags", "language")));
}

std::string minuscules_ascii(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::optional<std::string> genre_hdr(const json& flux)
{
    std::vector<std::string> types;
    if (const json* liste = champ(flux, "side_data_list"); liste && liste->is_array())
        for (const auto& d : *liste)
            if (auto t = texte(champ(d, "side_data_type")))
                types.push_back(minuscules_ascii(*t));
    auto contient = [&](std::initializer_list<std::string_view> mots) {
        return std::any_of(types.begin(), types.end(), [&](const std::string& t) {
            return std::any_of(mots.begin(), mots.end(), [&](std::string_view m) { return t.find(m) != std::string::npos; });
        });
    };
    if (contient({"dovi", "dolby vision"}))
        return "dv";
    if (auto tag = texte(champ(flux, "codec_tag_string")); tag && (*tag == "dvhe" || *tag == "dvh1" || *tag == "dvav" || *tag == "dva1"))
        return "dv";
    auto transfert = texte(champ(flux, "color_transfer"));
    if (transfert == "smpte2084")
        return contient({"hdr10+", "2094-40"}) ? "hdr10plus" : "hdr10";
    if (transfert == "arib-std-b67")
        return "hlg";
    return std::nullopt;
}

std::optional<std::uint8_t> profondeur(const json& flux)
{
    if (auto t = texte(champ(flux, "bits_per_raw_sample"))) {
        std::string_view s = *t;
        if (!s.empty() && s[0] == '+')
            s.remove_prefix(1);
        unsigned n = 0;
        auto [fin, err] = std::from_chars(s.data(), s.data() + s.size(), n);
        if (!s.empty() && err == std::errc() && fin == s.data() + s.size() && n <= 255)
            return static_cast<std::uint8_t>(n);
    }
    auto pix = texte(champ(flux, "pix_fmt"));
    if (!pix || pix->empty())
        return std::nullopt;
    if (pix->find("10") != std::string::npos)
        return 10;
    if (pix->find("12") != std::string::npos)
        return 12;
    return 8;
}

bool codec_texte(std::string_view c)
{
    static constexpr std::string_view textes[] = {"srt", "ass", "ssa", "text", "subrip", "webvtt", "mov_text", "microdvd"};
    return std::find(std::begin(textes), std::end(textes), c) != std::end(textes);
}

std::string temps(double s) { return fmt::format("{:.3f}", s); }

} // namespace

std::optional<std::string> sonde_langue(const std::optional<std::string>& langue)
{
    if (!langue)
        return std::nullopt;
    const std::string_view t = coquille::rogner(*langue);
    if (t.empty() || t.size() > 16 || minuscules_ascii(std::string(t)) == "und")
        return std::nullopt;
    if (auto code = caracteres::langue_vers_code(t))
        return code;
    return caracteres::minuscules(t);
}

std::expected<SondeMedia, std::string> sonde_depuis_json(std::string_view texte_json)
{
    json racine;
    try {
        racine = json::parse(texte_json);
    } catch (const json::exception& e) {
        return std::unexpected(std::string("ffprobe illisible : ") + e.what());
    }
    SondeMedia s;
    if (!racine.is_object())
        return s;

    if (auto d = flottant(champ(racine, "format", "duration")); d && *d > 0)
        s.duree_s = *d;
    s.conteneur = texte_coupe(champ(racine, "format", "format_name"), 40);

    bool video_lue = false;
    if (const json* flux = champ(racine, "streams"); flux && flux->is_array()) {
        for (const auto& f : *flux) {
            const auto genre = texte(champ(f, "codec_type"));
            if (genre == "video") {
                if (video_lue || drapeau(f, "attached_pic"))
                    continue;
                s.largeur = entier_positif<std::uint32_t>(champ(f, "width"));
                s.hauteur = entier_positif<std::uint32_t>(champ(f, "height"));
                s.codec_video = texte_coupe(champ(f, "codec_name"), 20);
                s.profil_video = texte_coupe(champ(f, "profile"), 40);
                s.hdr = genre_hdr(f);
                s.bits = profondeur(f);
                // A stream without a usable width leaves room for a later one.
                const json* w = champ(f, "width");
                video_lue = w && w->is_number_integer();
            } else if (genre == "audio") {
                if (s.audio.size() >= SONDE_AUDIO_MAX)
                    continue;
                PisteAudio a;
                a.rang = s.audio.size();
                a.langue = langue(f);
                a.titre = titre(champ(f, "tags", "title"), 100);
                a.codec = texte_coupe(champ(f, "codec_name"), 20);
                a.profil = texte_coupe(champ(f, "profile"), 60);
                a.canaux = entier_positif<std::uint32_t>(champ(f, "channels"));
                a.defaut = drapeau(f, "default");
                a.audiodescription = drapeau(f, "visual_impaired") || drapeau(f, "descriptions");
                s.audio.push_back(std::move(a));
            } else if (genre == "subtitle") {
                if (s.integres.size() >= SONDE_SOUS_TITRES_MAX)
                    continue;
                PisteIntegree p;
                p.codec = texte_coupe(champ(f, "codec_name"), 20).value_or("");
                p.texte = codec_texte(p.codec);
                p.index = entier_positif<std::uint64_t>(champ(f, "index")).value_or(0);
                p.langue = langue(f);
                p.titre = titre(champ(f, "tags", "title"), 100);
                p.force = drapeau(f, "forced");
                p.malentendants = drapeau(f, "hearing_impaired");
                p.defaut = drapeau(f, "default");
                s.integres.push_back(std::move(p));
            }
        }
    }

    if (const json* chapitres = champ(racine, "chapters"); chapitres && chapitres->is_array()) {
        std::size_t vus = 0;
        for (const auto& c : *chapitres) {
            if (vus++ >= SONDE_CHAPITRES_MAX)
                break;
            auto debut = flottant(champ(c, "start_time"));
            if (!debut || *debut < 0)
                continue;
            s.chapitres.push_back({*debut, titre(champ(c, "tags", "title"), 120)});
        }
        std::stable_sort(s.chapitres.begin(), s.chapitres.end(),
                         [](const ChapitreSonde& a, const ChapitreSonde& b) { return a.debut_s < b.debut_s; });
    }
    return s;
}

std::expected<SondeMedia, std::string> sonder_media(const std::filesystem::path& ffprobe, const std::filesystem::path& video)
{
    Commande c{ffprobe, {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", "-show_chapters"}};
    ffmpeg_listes_blanches(c, DEMUXEURS_VIDEO);
    c.arguments.insert(c.arguments.end(), {"-i", video.string()});
    auto sortie = outil_sortie(std::move(c), 60);
    if (!sortie)
        return std::unexpected(sortie.error());
    return sonde_depuis_json(*sortie);
}

std::expected<std::vector<std::int16_t>, std::string> extrait_audio_pcm(const std::filesystem::path& ffmpeg,
                                                                        const std::filesystem::path& video,
                                                                        double debut_s, double duree_s)
{
    Commande c{ffmpeg, {"-nostdin", "-hide_banner", "-loglevel", "error"}};
    ffmpeg_listes_blanches(c, DEMUXEURS_VIDEO);
    c.arguments.insert(c.arguments.end(), {"-ss", temps(debut_s > 0 ? debut_s : 0.0), "-i", video.string(), "-t",
                                           temps(duree_s), "-map", "0:a:0", "-vn", "-sn", "-ac", "1", "-ar", "8000",
                                           "-f", "s16le", "-"});
    auto sortie = outil_sortie(std::move(c), 180);
    if (!sortie)
        return std::unexpected(sortie.error());
    std::vector<std::int16_t> echantillons(sortie->size() / 2);
    for (std::size_t i = 0; i < echantillons.size(); ++i) {
        const auto b0 = static_cast<std::uint8_t>((*sortie)[2 * i]);
        const auto b1 = static_cast<std::uint8_t>((*sortie)[2 * i + 1]);
        echantillons[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(b0 | (b1 << 8)));
    }
    return echantillons;
}

} // namespace zizuze::outils_media
