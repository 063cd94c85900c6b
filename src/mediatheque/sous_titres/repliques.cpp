#include "mediatheque/sous_titres/repliques.hpp"

#include "coquille/texte.hpp"
#include "mediatheque/sous_titres/temps_srt.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zizuze::mediatheque::sous_titres {

namespace {

constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t I64_MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t I64_MIN = std::numeric_limits<std::int64_t>::min();

// Length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
std::size_t longueur_sequence(unsigned char c)
{
    if (c >= 0xF0 && c < 0xF8)
        return 4;
    if (c >= 0xE0)
        return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0)
        return 2;
    return 1;
}

// The code point at i is Unicode white space: the shared trimming helper decides.
std::size_t espace_a(std::string_view s, std::size_t i)
{
    const std::size_t n = std::min(longueur_sequence(static_cast<unsigned char>(s[i])), s.size() - i);
    return coquille::rogner(s.substr(i, n)).empty() ? n : 0;
}

std::vector<std::string_view> mots(std::string_view s)
{
    std::vector<std::string_view> v;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size())
            if (std::size_t n = espace_a(s, i))
                i += n;
            else
                break;
        const std::size_t debut = i;
        while (i < s.size() && espace_a(s, i) == 0)
            i += std::min(longueur_sequence(static_cast<unsigned char>(s[i])), s.size() - i);
        if (i > debut)
            v.push_back(s.substr(debut, i - debut));
    }
    return v;
}

std::size_t caracteres(std::string_view s)
{
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::vector<std::string_view> decouper(std::string_view s, std::string_view sep)
{
    std::vector<std::string_view> v;
    for (std::size_t debut = 0;;) {
        auto fin = s.find(sep, debut);
        if (fin == std::string_view::npos) {
            v.push_back(s.substr(debut));
            return v;
        }
        v.push_back(s.substr(debut, fin - debut));
        debut = fin + sep.size();
    }
}

std::int64_t ms_signe(double secondes)
{
    if (std::isnan(secondes))
        return 0;
    const double v = std::trunc(secondes * 1000);
    if (v >= 9.2233720368547758e18)
        return I64_MAX;
    if (v <= -9.2233720368547758e18)
        return I64_MIN;
    return static_cast<std::int64_t>(v);
}

std::uint64_t ms_non_signe(double secondes)
{
    const double v = std::trunc(secondes * 1000);
    if (!(v > 0))
        return 0;
    if (v >= 1.8446744073709552e19)
        return U64_MAX;
    return static_cast<std::uint64_t>(v);
}

std::uint64_t somme(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t r;
    return __builtin_add_overflow(a, b, &r) ? U64_MAX : r;
}

std::int64_t vers_signe(std::uint64_t v)
{
    return v > static_cast<std::uint64_t>(I64_MAX) ? I64_MAX : static_cast<std::int64_t>(v);
}

std::int64_t somme_signee(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? I64_MAX : I64_MIN;
    return r;
}

void trier(std::vector<Replique>& v)
{
    std::stable_sort(v.begin(), v.end(), [](const Replique& a, const Replique& b) { return a.debut < b.debut; });
}

} // namespace

std::vector<Replique> repliques_lire(std::string_view srt)
{
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    while (srt.starts_with(BOM))
        srt.remove_prefix(BOM.size());
    std::string texte;
    texte.reserve(srt.size());
    for (std::size_t i = 0; i < srt.size(); ++i)
        if (!(srt[i] == '\r' && i + 1 < srt.size() && srt[i + 1] == '\n'))
            texte.push_back(srt[i]);

    std::vector<Replique> v;
    for (std::string_view bloc : decouper(texte, "\n\n")) {
        std::vector<std::string_view> lignes;
        for (std::string_view l : decouper(bloc, "\n"))
            if (auto r = coquille::rogner(l); !r.empty())
                lignes.push_back(r);
        auto minutage = std::find_if(lignes.begin(), lignes.end(),
                                     [](std::string_view l) { return l.find("-->") != std::string_view::npos; });
        if (minutage == lignes.end())
            continue;
        const auto fleche = minutage->find("-->");
        const auto apres = mots(minutage->substr(fleche + 3));
        const auto debut = temps_srt_lire(minutage->substr(0, fleche));
        const auto fin = apres.empty() ? std::nullopt : temps_srt_lire(apres.front());
        if (!debut || !fin)
            continue;
        std::string corps;
        for (auto l = minutage + 1; l != lignes.end(); ++l) {
            if (!corps.empty())
                corps.push_back('\n');
            corps.append(*l);
        }
        corps = std::string(coquille::rogner(corps));
        if (corps.empty() || !(*debut < *fin))
            continue;
        v.push_back({std::move(corps), vers_signe(*debut), vers_signe(*fin)});
    }
    trier(v);
    return v;
}

std::expected<std::vector<Replique>, std::string> repliques_recaler(std::vector<Replique> repliques,
                                                                     std::span<const SegmentParole> segments)
{
    trier(repliques);
    // Distinct reference times in order, each with its first position among the segments,
    // so that each cue finds its nearest one by bisection; a tie goes to the earlier segment.
    std::vector<std::pair<std::int64_t, std::size_t>> references;
    references.reserve(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i)
        references.emplace_back(ms_signe(segments[i].debut), i);
    std::sort(references.begin(), references.end());
    references.erase(std::unique(references.begin(), references.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     references.end());

    std::vector<__int128> decalages;
    if (!references.empty())
        for (const auto& r : repliques) {
            auto apres = std::lower_bound(references.begin(), references.end(), std::pair{r.debut, std::size_t{0}});
            const auto* choisi = apres == references.end() ? &*std::prev(apres) : &*apres;
            if (apres != references.begin() && apres != references.end()) {
                const auto& avant = *std::prev(apres);
                const __int128 da = static_cast<__int128>(r.debut) - avant.first;
                const __int128 dp = static_cast<__int128>(apres->first) - r.debut;
                if (da < dp || (da == dp && avant.second < apres->second))
                    choisi = &avant;
            }
            const __int128 d = static_cast<__int128>(choisi->first) - r.debut;
            if ((d < 0 ? -d : d) <= DECALAGE_MAX_MS)
                decalages.push_back(d);
        }
    const std::size_t reference = std::min(segments.size(), repliques.size());
    if (decalages.size() < 5 || 3 * decalages.size() < reference)
        return std::unexpected(std::string("pas assez de paroles reconnues pour recaler"));
    std::sort(decalages.begin(), decalages.end());
    const auto decalage = static_cast<std::int64_t>(decalages[decalages.size() / 2]);

    std::vector<Replique> v;
    for (auto& r : repliques) {
        const std::int64_t fin = somme_signee(r.fin, decalage);
        if (fin < 1)
            continue;
        std::int64_t debut = somme_signee(r.debut, decalage);
        v.push_back({std::move(r.texte), debut < 1 ? 0 : debut, fin});
    }
    if (v.empty())
        return std::unexpected(std::string("aucune parole reconnue"));
    return v;
}

std::expected<std::vector<Replique>, std::string> repliques_depuis_paroles(std::span<const SegmentParole> segments)
{
    constexpr std::size_t LIGNE_MAX = 43; // a line stays below this many characters
    std::vector<Replique> v;
    for (const auto& s : segments) {
        const std::string_view texte = coquille::rogner(s.texte);
        if (texte.empty() || !(s.debut < s.fin) || !(s.debut >= 0))
            continue;
        std::vector<std::string> lignes;
        std::size_t longueur = 0;
        for (std::string_view mot : mots(texte)) {
            const std::size_t n = caracteres(mot);
            if (!lignes.empty() && longueur > 0 && longueur + 1 + n < LIGNE_MAX) {
                lignes.back().push_back(' ');
                lignes.back().append(mot);
                longueur += 1 + n;
            } else {
                lignes.emplace_back(mot);
                longueur = n;
            }
        }
        std::vector<std::string> textes;
        for (std::size_t i = 0; i < lignes.size(); i += 2)
            textes.push_back(i + 1 < lignes.size() ? lignes[i] + "\n" + lignes[i + 1] : lignes[i]);
        std::uint64_t total = 0;
        for (const auto& t : textes)
            total += caracteres(t);
        total = std::max<std::uint64_t>(total, 1);

        const std::uint64_t debut = ms_non_signe(s.debut);
        const std::uint64_t fin = ms_non_signe(s.fin);
        const std::uint64_t duree = fin > debut ? fin - debut : 0;
        std::uint64_t p = debut;
        for (auto& t : textes) {
            std::uint64_t produit;
            if (__builtin_mul_overflow(duree, static_cast<std::uint64_t>(caracteres(t)), &produit))
                produit = U64_MAX;
            const std::uint64_t part = produit / total;
            const std::uint64_t suivant = std::min(std::max(somme(p, 700), fin), somme(p, std::max<std::uint64_t>(part, 700)));
            v.push_back({std::move(t), vers_signe(p), vers_signe(std::min(somme(p, 7000), suivant))});
            p = suivant;
        }
    }
    trier(v);
    for (std::size_t i = 0; i + 1 < v.size(); ++i)
        if (v[i + 1].debut < v[i].fin)
            v[i].fin = std::max(v[i + 1].debut, somme_signee(v[i].debut, 1));
    if (v.empty())
        return std::unexpected(std::string("aucune parole reconnue"));
    return v;
}

std::string srt_ecrire(std::span<const Replique> repliques)
{
    std::string s;
    std::size_t n = 0;
    for (const auto& r : repliques)
        s += fmt::format("{}\n{} --> {}\n{}\n\n", ++n, temps_srt_ecrire(static_cast<std::uint64_t>(std::max<std::int64_t>(r.debut, 0))),
                         temps_srt_ecrire(static_cast<std::uint64_t>(std::max<std::int64_t>(r.fin, 0))),
                         coquille::rogner(r.texte));
    return s;
}

} // namespace zizuze::mediatheque::sous_titres
