#include "mediatheque/noms/noms.hpp"

#include "coquille/texte.hpp"
#include "mediatheque/noms/noms_titres.hpp"
#include "plateforme/ascii.hpp"
#include "caracteres/unicode.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

namespace zizuze::mediatheque {

namespace {

using namespace std::string_view_literals;

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> formes_codecs{{
    {"H.264", "H264"}, {"H.265", "H265"}, {"x.264", "x264"}, {"x.265", "x265"},
    {"E-AC-3", "EAC3"}, {"E-AC3", "EAC3"}, {"AC-3", "AC3"},
}};

constexpr std::array extensions_video{
    "mp4"sv, "m4v"sv, "mkv"sv, "webm"sv, "mov"sv, "avi"sv, "ts"sv, "m2ts"sv, "mts"sv, "m2t"sv,
    "3gp"sv, "3g2"sv, "wmv"sv, "asf"sv, "flv"sv, "f4v"sv, "ogm"sv, "ogv"sv, "vob"sv, "mpg"sv,
    "mpeg"sv, "m2v"sv, "divx"sv, "rm"sv, "rmvb"sv, "mxf"sv,
};

constexpr std::array extensions_annexes{
    "srt"sv, "ass"sv, "ssa"sv, "vtt"sv, "sub"sv, "nfo"sv, "jpg"sv, "jpeg"sv, "png"sv, "webp"sv,
};

// The language and version tags are the first 13 release tags.
constexpr std::size_t nb_etiquettes_langue = 13;
constexpr std::array etiquettes_sortie{
    "multi"sv, "vff"sv, "vfq"sv, "vfi"sv, "vf"sv, "vf2"sv, "vo"sv, "vost"sv, "vostfr"sv,
    "french"sv, "truefrench"sv, "subfrench"sv, "english"sv, "web"sv, "webrip"sv, "web-dl"sv,
    "webdl"sv, "bluray"sv, "blu-ray"sv, "bdrip"sv, "brrip"sv, "dvdrip"sv, "hdrip"sv, "hdtv"sv,
    "tvrip"sv, "remux"sv, "x264"sv, "x265"sv, "h264"sv, "h265"sv, "hevc"sv, "avc"sv, "xvid"sv,
    "divx"sv, "aac"sv, "ac3"sv, "eac3"sv, "dts"sv, "truehd"sv, "atmos"sv, "ddp"sv, "dd5"sv,
    "10bit"sv, "8bit"sv, "hdr"sv, "hdr10"sv, "dv"sv, "sdr"sv, "proper"sv, "repack"sv,
    "extended"sv, "unrated"sv, "remastered"sv, "internal"sv, "limited"sv, "complete"sv,
    "integrale"sv, "intégrale"sv, "4k"sv, "uhd"sv, "fhd"sv, "hd"sv, "nf"sv, "amzn"sv, "dsnp"sv,
    "hmax"sv, "atvp"sv, "custom"sv, "dubbed"sv, "sub"sv, "subs"sv, "hdlight"sv, "hdlite"sv,
    "4klight"sv, "hybrid"sv, "uncut"sv, "theatrical"sv, "imax"sv, "collector"sv, "stfr"sv,
    "6ch"sv, "8ch"sv, "10bits"sv, "12bit"sv, "x266"sv, "vvc"sv, "av1"sv, "mpeg2"sv, "mpeg4"sv,
    "flac"sv, "dolby"sv, "bdremux"sv, "uhdrip"sv, "dvdscr"sv, "telesync"sv, "hdcam"sv,
    "multisubs"sv, "subforced"sv, "hdtvrip"sv, "web-rip"sv,
};
static_assert(etiquettes_sortie.size() == 100);

struct PhraseEdition {
    std::string_view premier;
    std::initializer_list<std::string_view> seconds;
};

const std::array<PhraseEdition, 5>& phrases_edition()
{
    static const std::array<PhraseEdition, 5> table{{
        {"couleurs", {"corriges", "corrigees", "restaurees"}},
        {"edition", {"collector", "limitee", "speciale", "longue", "ultimate", "anniversaire",
                     "remasterisee", "etendue", "extended", "director", "directors"}},
        {"version", {"longue", "courte", "cinema", "integrale", "originale", "remasterisee",
                     "restauree", "francaise", "director", "directors", "collector", "etendue",
                     "finale", "extended", "theatrical", "uncut"}},
        {"director", {"cut"}},
        {"directors", {"cut"}},
    }};
    return table;
}

bool est_phrase_edition(std::string_view w1, std::string_view w2)
{
    for (const auto& phrase : phrases_edition())
        if (phrase.premier == w1)
            return std::find(phrase.seconds.begin(), phrase.seconds.end(), w2) != phrase.seconds.end();
    return false;
}

const std::unordered_set<std::string_view>& ensemble_sortie()
{
    static const std::unordered_set<std::string_view> e(etiquettes_sortie.begin(), etiquettes_sortie.end());
    return e;
}

const std::unordered_set<std::string_view>& ensemble_langue()
{
    static const std::unordered_set<std::string_view> e(etiquettes_sortie.begin(),
                                                        etiquettes_sortie.begin() + nb_etiquettes_langue);
    return e;
}

using plateforme::est_chiffre;

bool est_separateur(char32_t c) { return c == '.' || c == '_' || caracteres::est_blanc(c); }

// Pieces of the text between separators (white space, "." and "_"), empty ones skipped.
std::vector<std::string_view> decouper(std::string_view texte)
{
    std::vector<std::string_view> r;
    std::size_t i = 0, debut = 0;
    bool dans = false;
    while (i < texte.size()) {
        std::size_t avant = i;
        char32_t c = caracteres::lire(texte, i);
        if (est_separateur(c)) {
            if (dans)
                r.push_back(texte.substr(debut, avant - debut));
            dans = false;
        } else if (!dans) {
            dans = true;
            debut = avant;
        }
    }
    if (dans)
        r.push_back(texte.substr(debut));
    return r;
}

void remplacer_tout(std::string& texte, std::string_view forme, std::string_view par)
{
    std::size_t p = 0;
    while ((p = texte.find(forme, p)) != std::string::npos) {
        texte.replace(p, forme.size(), par);
        p += par.size();
    }
}

std::optional<std::uint16_t> annee_sous(std::string_view jeton, std::uint16_t plafond)
{
    if (jeton.size() != 4 || !std::all_of(jeton.begin(), jeton.end(), est_chiffre))
        return std::nullopt;
    auto valeur = static_cast<std::uint16_t>((jeton[0] - '0') * 1000 + (jeton[1] - '0') * 100 +
                                             (jeton[2] - '0') * 10 + (jeton[3] - '0'));
    if (valeur < 1900 || valeur > plafond)
        return std::nullopt;
    return valeur;
}

bool est_lettre_compte(char32_t c) { return caracteres::est_alphabetique(c); }

TexteParentheses parentheses(std::string_view texte, std::uint16_t plafond)
{
    TexteParentheses r;
    int profondeur = 0;
    std::optional<std::string> capture;
    for (char c : texte) {
        switch (c) {
        case '[':
        case '{':
            ++profondeur;
            continue;
        case ']':
        case '}':
            if (profondeur > 0)
                --profondeur;
            continue;
        case '(':
            if (profondeur == 0)
                capture.emplace();
            else if (capture)
                capture->push_back(c);
            continue;
        case ')':
            if (capture) {
                std::string contenu(coquille::rogner(*capture));
                capture.reset();
                if (annee_sous(contenu, plafond) || ensemble_langue().contains(plateforme::minuscules_ascii(contenu))) {
                    r.texte += ' ';
                    r.texte += contenu;
                    r.texte += ' ';
                } else if (!contenu.empty()) {
                    auto morceaux = decouper(contenu);
                    std::size_t lettres = 0;
                    for (std::size_t i = 0; i < contenu.size();)
                        lettres += est_lettre_compte(caracteres::lire(contenu, i)) ? 1 : 0;
                    bool etiquette = std::any_of(morceaux.begin(), morceaux.end(), noms_est_etiquette);
                    if (morceaux.size() >= 2 && lettres >= 5 && !etiquette)
                        r.autres.push_back(std::move(contenu));
                }
            } else if (profondeur == 0) {
                r.texte += c;
            }
            continue;
        default:
            if (capture)
                capture->push_back(c);
            else if (profondeur == 0)
                r.texte += c;
        }
    }
    return r;
}

std::string_view rogner_signes(std::string_view t, std::string_view signes)
{
    while (!t.empty() && signes.find(t.front()) != std::string_view::npos)
        t.remove_prefix(1);
    while (!t.empty() && signes.find(t.back()) != std::string_view::npos)
        t.remove_suffix(1);
    return t;
}

// White space, "-" and ":" trimmed from both ends.
std::string_view rogner_titre(std::string_view t)
{
    for (;;) {
        auto avant = t.size();
        t = rogner_signes(coquille::rogner(t), "-:");
        if (t.size() == avant)
            return t;
    }
}

std::vector<std::string_view> jetons(std::string_view texte, std::uint16_t plafond)
{
    std::vector<std::string_view> r;
    for (auto morceau : decouper(texte)) {
        if (morceau == "-" || morceau == "~" || morceau == "\u2013" || morceau == "\u2014") {
            r.push_back(":");
            continue;
        }
        morceau = rogner_signes(morceau, "+,-~");
        if (morceau.empty())
            continue;
        if (morceau.find('-') != std::string_view::npos && !noms_est_etiquette(morceau)) {
            std::vector<std::string_view> parties;
            std::size_t debut = 0;
            for (;;) {
                auto p = morceau.find('-', debut);
                auto partie = morceau.substr(debut, p == std::string_view::npos ? std::string_view::npos : p - debut);
                if (!partie.empty())
                    parties.push_back(partie);
                if (p == std::string_view::npos)
                    break;
                debut = p + 1;
            }
            bool separer = std::any_of(parties.begin(), parties.end(), [&](std::string_view p) {
                return noms_est_etiquette(p) || annee_sous(p, plafond).has_value();
            });
            if (separer) {
                r.insert(r.end(), parties.begin(), parties.end());
                continue;
            }
        }
        r.push_back(morceau);
    }
    return r;
}

} // namespace

const Horloge& horloge_systeme()
{
    static const Horloge h = [] { return std::chrono::system_clock::now(); };
    return h;
}

std::uint16_t annee_plafond(const Horloge& horloge)
{
    auto secondes = std::chrono::duration_cast<std::chrono::seconds>(horloge().time_since_epoch()).count();
    if (secondes < 0)
        return 2099;
    auto annee = 1972 + secondes / 31'556'952;
    return static_cast<std::uint16_t>(std::min<long long>(annee, 2099));
}

std::optional<std::uint16_t> noms_est_annee(std::string_view jeton, const Horloge& horloge)
{
    // The clock is read only for tokens that look like a year.
    if (jeton.size() != 4 || !std::all_of(jeton.begin(), jeton.end(), est_chiffre))
        return std::nullopt;
    return annee_sous(jeton, annee_plafond(horloge));
}

std::optional<NombreLu> nombre_lire(std::string_view texte, std::size_t position)
{
    std::size_t i = position;
    std::uint16_t valeur = 0;
    while (i < texte.size() && i - position < 4 && est_chiffre(texte[i])) {
        valeur = static_cast<std::uint16_t>(valeur * 10 + (texte[i] - '0'));
        ++i;
    }
    if (i == position)
        return std::nullopt;
    return NombreLu{valeur, i};
}

std::string chiffres_extraire(std::string_view texte)
{
    auto debut = std::find_if(texte.begin(), texte.end(), est_chiffre);
    auto fin = std::find_if_not(debut, texte.end(), est_chiffre);
    return std::string(debut, fin);
}

std::string_view noms_sans_extension(std::string_view nom)
{
    auto point = nom.rfind('.');
    if (point == std::string_view::npos)
        return nom;
    auto extension = plateforme::minuscules_ascii(nom.substr(point + 1));
    bool connue = std::find(extensions_video.begin(), extensions_video.end(), extension) != extensions_video.end() ||
                  std::find(extensions_annexes.begin(), extensions_annexes.end(), extension) != extensions_annexes.end();
    return connue ? nom.substr(0, point) : nom;
}

TexteParentheses noms_parentheses(std::string_view texte, const Horloge& horloge)
{
    return parentheses(texte, annee_plafond(horloge));
}

std::optional<std::string> noms_resolution(std::string_view jeton)
{
    auto bas = plateforme::minuscules_ascii(jeton);
    if (bas == "uhd" || bas == "4k")
        return "2160p";
    std::string_view reste = bas;
    if (reste.ends_with('p') || reste.ends_with('i'))
        reste.remove_suffix(1);
    else
        return std::nullopt;
    if ((reste.size() != 3 && reste.size() != 4) || !std::all_of(reste.begin(), reste.end(), est_chiffre))
        return std::nullopt;
    return std::string(reste) + "p";
}

std::optional<CodeSaisonEpisode> noms_saison_episode(std::string_view jeton)
{
    auto bas = plateforme::minuscules_ascii(jeton);
    if (bas.empty())
        return std::nullopt;
    switch (bas[0]) {
    case 'e': {
        auto n = nombre_lire(bas, bas.starts_with("ep") ? 2 : 1);
        if (n && n->fin == bas.size())
            return CodeSaisonEpisode{std::nullopt, n->valeur};
        return std::nullopt;
    }
    case 'x':
        return std::nullopt;
    case 's': {
        auto saison = nombre_lire(bas, 1);
        if (!saison)
            return std::nullopt;
        if (saison->fin == bas.size())
            return CodeSaisonEpisode{saison->valeur, std::nullopt};
        if (bas[saison->fin] == 'e')
            if (auto episode = nombre_lire(bas, saison->fin + 1))
                return CodeSaisonEpisode{saison->valeur, episode->valeur};
        return std::nullopt;
    }
    default: {
        auto x = bas.find('x');
        if (x != 1 && x != 2)
            return std::nullopt;
        std::string_view avant = std::string_view(bas).substr(0, x);
        std::string_view apres = std::string_view(bas).substr(x + 1);
        if (!std::all_of(avant.begin(), avant.end(), est_chiffre) || apres.size() < 2 || apres.size() > 3 ||
            !std::all_of(apres.begin(), apres.end(), est_chiffre))
            return std::nullopt;
        return CodeSaisonEpisode{nombre_lire(avant, 0)->valeur, nombre_lire(apres, 0)->valeur};
    }
    }
}

bool noms_est_etiquette(std::string_view jeton)
{
    auto l = caracteres::minuscules(jeton);
    if (ensemble_sortie().contains(l))
        return true;
    if (noms_resolution(jeton) || noms_saison_episode(jeton))
        return true;
    if (l.size() >= 3 && (l.starts_with("x26") || l.starts_with("ddp") || l.starts_with("h26")))
        return true;
    if (l.starts_with("hdlight") || l.starts_with("4klight"))
        return true;
    return l.starts_with("eac3") || l.starts_with("ac3");
}

NomAnalyse noms_analyser(std::string_view nom, const Horloge& horloge)
{
    const auto plafond = annee_plafond(horloge);
    NomAnalyse r;

    // A title is shown: the byte marks of a name that is not UTF-8, its direction controls and
    // line breaks go before the words are read.
    std::string texte = coquille::texte_montrable(noms_sans_extension(nom), std::string::npos);
    for (auto [forme, par] : formes_codecs) {
        remplacer_tout(texte, forme, par);
        remplacer_tout(texte, plateforme::minuscules_ascii(forme), par);
        std::string haut(forme);
        for (char& c : haut)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        remplacer_tout(texte, haut, par);
    }

    auto apres_parentheses = parentheses(texte, plafond);
    r.alternatifs = std::move(apres_parentheses.autres);
    const auto toks = jetons(apres_parentheses.texte, plafond);
    const std::size_t n = toks.size();

    bool fini = false, fini_edition = false, code_vu = false;
    std::size_t fin = 0;
    auto terminer = [&](std::size_t i) {
        if (!fini) {
            fin = i;
            fini = true;
        }
    };

    for (std::size_t i = 0; i < n; ++i) {
        const auto jeton = toks[i];
        if (jeton == ":")
            continue;
        const auto bas = plateforme::minuscules_ascii(jeton);

        if (!fini && i >= 1) {
            auto w1 = noms_normaliser(jeton);
            auto w2 = i + 1 < n ? noms_normaliser(toks[i + 1]) : std::string();
            if (est_phrase_edition(w1, w2)) {
                fin = i;
                fini = true;
                fini_edition = true;
                continue;
            }
        }

        if (auto code = noms_saison_episode(jeton)) {
            if (!code_vu) {
                code_vu = true;
                r.saison = code->saison;
                r.episode = code->episode;
            }
            terminer(i);
            continue;
        }

        if (i >= 1) {
            if (auto annee = annee_sous(jeton, plafond)) {
                std::size_t j = i + 1;
                while (j < n && toks[j] == ":")
                    ++j;
                // "Blade Runner 2049 2017": the first of two years belongs to the title.
                if (!(j < n && annee_sous(toks[j], plafond))) {
                    if (!r.annee && (!fini || fini_edition || !code_vu))
                        r.annee = annee;
                    terminer(i);
                    continue;
                }
            }
        }

        if (auto resolution = noms_resolution(jeton)) {
            if (!r.resolution)
                r.resolution = std::move(resolution);
            terminer(i);
            continue;
        }

        if (ensemble_langue().contains(bas)) {
            if (!r.langue)
                r.langue = std::string(jeton);
            terminer(i);
            continue;
        }

        if (ensemble_sortie().contains(bas) ||
            (bas.size() >= 3 && (bas.starts_with("x26") || bas.starts_with("ddp"))) ||
            (i >= 1 && noms_est_etiquette(jeton))) {
            terminer(i);
            continue;
        }
    }

    const std::size_t k = fini ? fin : n;
    std::string titre;
    if (n == 1 && k == 0) {
        titre = toks[0];
    } else {
        for (std::size_t i = 0; i < k; ++i) {
            if (i)
                titre += ' ';
            titre += toks[i];
        }
    }
    auto propre = rogner_titre(titre);
    if (propre.empty())
        r.titre = coquille::rogner(apres_parentheses.texte);
    else
        r.titre = propre;
    return r;
}

} // namespace zizuze::mediatheque
