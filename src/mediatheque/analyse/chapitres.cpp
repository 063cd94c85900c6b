#include "mediatheque/analyse/chapitres.hpp"

#include "coquille/texte.hpp"
#include "caracteres/unicode.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace zizuze::mediatheque::analyse {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view TITRES_INTRO[] = {
    "intro"sv,           "introduction"sv,    "opening"sv,     "opening credits"sv,  "opening titles"sv,
    "op"sv,              "ouverture"sv,       "generique de debut"sv, "generique debut"sv, "generique d ouverture"sv,
    "vorspann"sv,        "intro titel"sv,     "sigla"sv,       "sigla iniziale"sv,   "sigla di apertura"sv,
    "apertura"sv,        "cabecera"sv,        "cortinilla"sv,  "creditos iniciales"sv, "main titles"sv,
    "title sequence"sv,
};

constexpr std::string_view TITRES_GENERIQUE[] = {
    "credits"sv,        "end credits"sv,     "ending"sv,          "ending credits"sv, "closing credits"sv,
    "end titles"sv,     "ed"sv,              "generique de fin"sv, "generique fin"sv, "fin"sv,
    "abspann"sv,        "nachspann"sv,       "titoli di coda"sv,  "sigla finale"sv,   "sigla di chiusura"sv,
    "creditos"sv,       "creditos finales"sv, "outro"sv,
};

bool dans(std::span<const std::string_view> liste, std::string_view n)
{
    return std::find(liste.begin(), liste.end(), n) != liste.end();
}

} // namespace

std::string titre_chapitre_normaliser(std::string_view titre)
{
    const std::string plie = coquille::texte_sans_accents(titre);
    std::string r;
    bool espace = false;
    std::size_t i = 0;
    while (i < plie.size()) {
        const char32_t c = caracteres::lire(plie, i);
        const bool garde = (c < 0x80) ? ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                                      : (caracteres::est_alphabetique(c) || caracteres::est_numerique(c));
        if (!garde) {
            espace = !r.empty();
            continue;
        }
        if (espace)
            r += ' ';
        espace = false;
        caracteres::ecrire(r, c);
    }
    return r;
}

bool titre_chapitre_dans_liste(std::string_view titre, ListeChapitres liste)
{
    const auto n = titre_chapitre_normaliser(titre);
    if (liste == ListeChapitres::intro)
        return dans(TITRES_INTRO, n);
    return dans(TITRES_GENERIQUE, n) || (n.find("credit") != std::string::npos && n.find("opening") == std::string::npos);
}

std::optional<mediatheque::Reperes> reperes_depuis_chapitres(std::span<const mediatheque::Chapitre> chapitres,
                                                             std::optional<double> duree_s)
{
    if (chapitres.empty() || !duree_s || !(*duree_s > 0))
        return std::nullopt;
    const double d = *duree_s;
    std::optional<std::pair<double, double>> intro;
    std::optional<double> generique;
    for (std::size_t i = 0; i < chapitres.size(); ++i) {
        if (!chapitres[i].titre)
            continue;
        const double t = chapitres[i].debut;
        const auto n = titre_chapitre_normaliser(*chapitres[i].titre);
        const bool nu = n == "generique";
        const bool titre_intro = dans(TITRES_INTRO, n) || (nu && t < 0.25 * d);
        const bool titre_generique =
            titre_chapitre_dans_liste(*chapitres[i].titre, ListeChapitres::generique) && !dans(TITRES_INTRO, n);
        if (!intro && titre_intro) {
            const double fin = i + 1 < chapitres.size() ? chapitres[i + 1].debut : d;
            if (t < 0.4 * d && fin - t >= 8.0 && fin - t <= 360.0)
                intro = std::pair{t, fin};
        } else if ((titre_generique || (nu && t >= 0.25 * d)) && !generique) {
            if (t >= 0.6 * d)
                generique = t;
        }
    }
    if (!intro && !generique)
        return std::nullopt;
    mediatheque::Reperes r;
    if (intro)
        r.intro = std::pair{seconde_repere(intro->first), seconde_repere(intro->second)};
    if (generique)
        r.generique = seconde_repere(*generique);
    r.source = "chapitres";
    r.confiance = 100;
    return r;
}

std::optional<mediatheque::Reperes> reperes_pour_catalogue(const std::optional<mediatheque::Reperes>& chapitres,
                                                           const std::optional<mediatheque::Reperes>& calcules)
{
    const bool calcules_surs = calcules && (calcules->intro || calcules->generique) && calcules->confiance >= 90;
    const bool par_chapitres = chapitres && (chapitres->intro || chapitres->generique);
    if (!par_chapitres)
        return calcules_surs ? calcules : std::nullopt;
    mediatheque::Reperes r = *chapitres;
    if (!calcules_surs)
        return r;
    bool complete = false;
    if (!r.intro && calcules->intro) {
        r.intro = calcules->intro;
        complete = true;
    }
    if (!r.generique && calcules->generique) {
        r.generique = calcules->generique;
        complete = true;
    }
    if (complete)
        r.confiance = std::min(r.confiance, calcules->confiance);
    return r;
}

} // namespace zizuze::mediatheque::analyse
