#include "mediatheque/enregistrements/tache_piste.hpp"

#include "coquille/texte.hpp"

#include <algorithm>
#include <cmath>

namespace zizuze::mediatheque {

std::uint64_t morceaux_pour_duree(double d)
{
    if (std::isnan(d) || d <= DUREE_MORCEAU_S)
        return 1;
    // Past the 64-bit range (an infinite duration included) the count saturates.
    const double n = std::ceil(d / DUREE_MORCEAU_S);
    if (n >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<std::uint64_t>(n);
}

bool tache_en_cours_ou_attente(const TachePiste& t) { return t.etat == "attente" || t.etat == "encours"; }

TachePiste* tache_suivante(std::vector<TachePiste>& taches)
{
    for (TachePiste& t : taches)
        if (t.etat == "encours")
            return &t;
    TachePiste* choisie = nullptr;
    auto cle = [](const TachePiste& t) { return std::isnan(t.dureeS) ? INFINITY : t.dureeS; };
    for (TachePiste& t : taches)
        if (t.etat == "attente" && (!choisie || cle(t) < cle(*choisie)))
            choisie = &t;
    if (choisie)
        choisie->etat = "encours";
    return choisie;
}

void tache_morceau_recu(TachePiste& t, std::uint64_t n, const std::vector<SegmentTexte>& segments)
{
    const double debut = static_cast<double>(n) * DUREE_MORCEAU_S;
    const double limite = debut + 150;
    for (const SegmentTexte& s : segments) {
        SegmentTexte a{coquille::texte_propre(s.texte, 500), debut + s.debut, std::min(debut + s.fin, limite)};
        t.segments.push_back(std::move(a));
    }
    t.fait = std::min(std::max(t.fait, n + 1), t.total);
}

void tache_finir(TachePiste& t)
{
    t.etat = "fini";
    t.segments.clear();
    t.erreur.reset();
}

void tache_echouer(TachePiste& t, std::string_view message)
{
    t.etat = "erreur";
    t.erreur = coquille::texte_propre(message, 200);
    t.segments.clear();
}

void taches_purger(std::vector<TachePiste>& taches, std::uint64_t maintenant)
{
    std::erase_if(taches, [&](const TachePiste& t) {
        const std::uint64_t age = maintenant > t.creeLe ? maintenant - t.creeLe : 0;
        return !tache_en_cours_ou_attente(t) && age >= 86'400'000;
    });
}

} // namespace zizuze::mediatheque
