#include "coquille/texte.hpp"
#include "mediatheque/analyse/chapitres.hpp"
#include "mediatheque/analyse/reperes_etape.hpp"
#include "caracteres/unicode.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zizuze::mediatheque::analyse {

namespace {

constexpr double ECART_FUSION = 8;
constexpr double FIN_GENERIQUE = 240;
constexpr double GENERIQUE_MIN = 60;
constexpr double PART_NOIR_MIN = 0.6;
constexpr double BONUS_CHAPITRE = 12;

} // namespace

std::uint32_t seconde_repere(double t)
{
    // Halves away from zero, held to what the record stores.
    const double r = std::round(t);
    if (!(r > 0))
        return 0;
    if (r >= 4294967295.0)
        return 4294967295u;
    return static_cast<std::uint32_t>(r);
}

std::optional<double> nombre_apres_cle(std::string_view ligne, std::string_view cle)
{
    const auto p = ligne.find(cle);
    if (p == std::string_view::npos)
        return std::nullopt;
    const std::string_view reste = ligne.substr(p + cle.size());
    std::size_t i = 0, debut = 0;
    while (i < reste.size()) {
        std::size_t j = i;
        if (!caracteres::est_blanc(caracteres::lire(reste, j)))
            break;
        i = j;
    }
    debut = i;
    std::size_t fin = i;
    while (fin < reste.size()) {
        std::size_t j = fin;
        if (caracteres::est_blanc(caracteres::lire(reste, j)))
            break;
        fin = j;
    }
    const std::string_view mot = reste.substr(debut, fin - debut);
    if (mot.empty())
        return std::nullopt;
    double v = 0;
    const auto [fin_lue, ec] = std::from_chars(mot.data(), mot.data() + mot.size(), v);
    if (ec != std::errc() || fin_lue != mot.data() + mot.size())
        return std::nullopt;
    return v;
}

std::optional<mediatheque::Reperes> generique_par_noir(std::string_view erreurs, double duree_s,
                                                       std::optional<double> dernier_chapitre)
{
    std::vector<std::pair<double, double>> noirs;
    const std::string texte = coquille::texte_depuis_octets(erreurs);
    std::size_t debut = 0;
    while (debut < texte.size()) {
        auto fin = texte.find('\n', debut);
        if (fin == std::string::npos)
            fin = texte.size();
        const std::string_view ligne(texte.data() + debut, fin - debut);
        const auto a = nombre_apres_cle(ligne, "black_start:");
        const auto b = nombre_apres_cle(ligne, "black_end:");
        if (a && b && std::isfinite(*a) && std::isfinite(*b) && *b > *a && *a < duree_s && *b > duree_s - FENETRE_NOIR_S)
            noirs.emplace_back(*a, *b);
        debut = fin + 1;
    }
    std::stable_sort(noirs.begin(), noirs.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    struct Etendue {
        double debut, fin, noir;
    };
    std::vector<Etendue> etendues;
    for (const auto& [a, b] : noirs) {
        if (!etendues.empty() && a <= etendues.back().fin + ECART_FUSION) {
            etendues.back().fin = std::max(etendues.back().fin, b);
            etendues.back().noir += b - a;
        } else {
            etendues.push_back({a, b, b - a});
        }
    }
    const Etendue* choisie = nullptr;
    for (const auto& e : etendues)
        if (e.fin >= duree_s - FIN_GENERIQUE && (!choisie || e.fin - e.debut >= choisie->fin - choisie->debut))
            choisie = &e;
    if (!choisie)
        return std::nullopt;
    const double etendue = choisie->fin - choisie->debut;
    if (etendue < GENERIQUE_MIN)
        return std::nullopt;
    const double part = choisie->noir / std::max(etendue, 1.0);
    if (part < PART_NOIR_MIN)
        return std::nullopt;
    unsigned confiance = etendue >= 90 && part >= 0.75 ? 90 : 82;
    if (dernier_chapitre && std::fabs(*dernier_chapitre - choisie->debut) <= BONUS_CHAPITRE)
        confiance += 6;
    if (confiance < 90)
        return std::nullopt;
    mediatheque::Reperes r;
    r.generique = seconde_repere(choisie->debut);
    r.source = "ffmpeg";
    r.confiance = static_cast<std::uint8_t>(confiance);
    return r;
}

} // namespace zizuze::mediatheque::analyse
