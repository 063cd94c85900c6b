#include "mediatheque/passes/identification_video.hpp"

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "mediatheque/bases_en_ligne/wikidata.hpp"
#include "mediatheque/noms/noms_candidats.hpp"
#include "caracteres/unicode.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace zizuze::mediatheque {

namespace {

constexpr std::array<std::string_view, 9> MOTS_POSSESSIFS = {"notre", "nos", "mon", "ma", "mes",
                                                             "ton", "ta", "tes", "chez"};
constexpr std::array<std::string_view, 23> MOTS_EVENEMENTS = {
    "mariage", "mariages", "anniversaire", "anniversaires", "vacances", "naissance", "bapteme", "fiancailles",
    "soiree", "voyage", "reunion", "famille", "fete", "noel", "aid", "ramadan", "circoncision", "henne", "henna",
    "diplome", "rentree", "kermesse", "spectacle"};

template <std::size_t N>
bool dans(const std::array<std::string_view, N>& table, std::string_view mot)
{
    return std::find(table.begin(), table.end(), mot) != table.end();
}

std::vector<std::string> mots_espaces(const std::string& texte)
{
    std::vector<std::string> mots;
    std::size_t debut = 0;
    for (;;) {
        auto fin = texte.find(' ', debut);
        mots.push_back(texte.substr(debut, fin == std::string::npos ? std::string::npos : fin - debut));
        if (fin == std::string::npos)
            return mots;
        debut = fin + 1;
    }
}

Identification panne(Identification modele, const std::string& erreur)
{
    std::fprintf(stderr, "médiathèque : Wikidata indisponible : %s\n", erreur.c_str());
    modele.verdict = "panne";
    modele.raison = coquille::texte_propre(erreur, 120);
    modele.infos.reset();
    return modele;
}

Identification avec(Identification modele, std::string verdict, std::optional<std::string> raison = std::nullopt,
                    std::optional<InfosEnregistrees> infos = std::nullopt)
{
    modele.verdict = std::move(verdict);
    modele.raison = std::move(raison);
    modele.infos = std::move(infos);
    return modele;
}

// The record of the accepted candidate, read from its entity.
Identification sur(Identification modele, const CandidatEtEntite& choisi, std::string_view langue)
{
    auto fiche = wikidata_fiche(choisi.first, choisi.second, langue);
    if (!fiche)
        return panne(std::move(modele), fiche.error());
    return avec(std::move(modele), "sur", std::nullopt, infos_depuis_fiche(*fiche));
}

// Step 1: the entity of a given id, taken without any check.
Identification par_identifiant(Identification modele, const std::string& id, std::string_view langue)
{
    // The id goes into a request: anything but "Q" and digits leads to no film or series.
    if (!wikidata_id_valide(id))
        return avec(std::move(modele), "inconnu");
    auto lus = wikidata_entites_lire({id}, langue, 6);
    if (!lus)
        return panne(std::move(modele), lus.error());
    if (lus->empty())
        return avec(std::move(modele), "inconnu");
    return sur(std::move(modele), lus->back(), langue);
}

InfosEnregistrees infos_partielles(const CandidatWikidata& c)
{
    InfosEnregistrees infos;
    infos.wikidata = c.wikidata;
    infos.titre = coquille::texte_montrable(c.titre, 200);
    infos.annee = c.annee;
    infos.duree_min = c.duree_min;
    return infos;
}

struct Etat {
    enum class Genre { Rien, Doute, Accepte } genre = Genre::Rien;
    std::size_t candidat = 0;
    std::string raison;
};

bool identifiant_imdb_recherche(std::string_view r)
{
    if (r.size() < 2 || !r.starts_with("tt"))
        return false;
    return std::all_of(r.begin() + 2, r.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string cle_titre_annee(std::string_view texte, std::optional<std::uint16_t> annee)
{
    std::string r(texte);
    r += '|';
    if (annee)
        r += std::to_string(*annee);
    return r;
}

float variantes_similarite(std::span<const VarianteTitre> variantes, std::string_view nom, float depart)
{
    float r = depart;
    for (const auto& v : variantes) {
        float s = titres_similarite(v.texte, nom) * v.poids;
        if (!std::isnan(s) && s > r)
            r = s;
    }
    return r;
}

InfosEnregistrees infos_depuis_fiche(const FicheWikidata& fiche)
{
    InfosEnregistrees r;
    const auto& c = fiche.candidat;
    r.wikidata = c.wikidata;
    r.annee = c.annee;
    r.duree_min = c.duree_min;
    r.classification = fiche.classification;
    r.titre = coquille::texte_montrable(c.titre, 200);
    if (c.titre_original)
        r.titre_original = coquille::texte_montrable(*c.titre_original, 200);
    if (fiche.synopsis)
        r.synopsis = coquille::texte_montrable(*fiche.synopsis, 2000, true);
    if (fiche.lien_resume && fiche.lien_resume->size() >= 8 && fiche.lien_resume->size() <= 500 &&
        fiche.lien_resume->starts_with("https://"))
        r.lien_resume = fiche.lien_resume;
    if (fiche.imdb && fiche.imdb->size() >= 2 && fiche.imdb->size() <= 12 && fiche.imdb->starts_with("tt"))
        r.imdb = fiche.imdb;
    auto dix = [](const std::vector<std::string>& source) {
        std::vector<std::string> sortie;
        for (std::size_t i = 0; i < source.size() && i < 10; ++i)
            sortie.push_back(coquille::texte_montrable(source[i], 100));
        return sortie;
    };
    r.genres = dix(fiche.genres);
    r.realisateurs = dix(fiche.realisateurs);
    r.acteurs = dix(fiche.acteurs);
    return r;
}

bool titre_video_famille(std::string_view titre)
{
    auto normalise = noms_normaliser(titre);
    if (normalise.empty())
        return false;
    auto w = mots_espaces(normalise);
    for (std::size_t i = 0; i + 1 < w.size(); ++i)
        if (dans(MOTS_POSSESSIFS, w[i]) && dans(MOTS_EVENEMENTS, w[i + 1]))
            return true;
    for (std::size_t i = 0; i + 2 < w.size(); ++i)
        if (dans(MOTS_POSSESSIFS, w[i]) && w[i + 1] == "petit" && dans(MOTS_EVENEMENTS, w[i + 2]))
            return true;
    return false;
}

Identification video_identifier(std::string_view texte, std::optional<std::uint16_t> annee, bool serie,
                                std::optional<double> duree, std::string_view langue)
{
    Identification modele;
    modele.question = cle_titre_annee(texte, annee);
    modele.essaye_le = coquille::maintenant_ms();
    modele.methode = 3;

    if (texte.starts_with("="))
        return par_identifiant(std::move(modele), std::string(texte.substr(1)), langue);

    if (texte.starts_with("#") && identifiant_imdb_recherche(texte.substr(1))) {
        auto reponse = wikidata_api(wikidata_parametres_imdb(texte.substr(1)));
        if (!reponse)
            return panne(std::move(modele), reponse.error());
        const nlohmann::json* titre = nullptr;
        if (auto q = reponse->find("query"); q != reponse->end() && q->is_object())
            if (auto s = q->find("search"); s != q->end() && s->is_array() && !s->empty() && (*s)[0].is_object())
                if (auto t = (*s)[0].find("title"); t != (*s)[0].end() && t->is_string())
                    titre = &*t;
        // Only a well-formed id goes into the next request.
        if (titre && wikidata_id_valide(titre->get<std::string>()))
            return par_identifiant(std::move(modele), titre->get<std::string>(), langue);
    }

    auto separes = titres_separer(texte);
    auto premier = std::string(coquille::rogner(separes.premier));
    std::vector<std::string> autres;
    for (auto& a : separes.autres)
        if (!a.empty())
            autres.push_back(a);
    if (noms_nom_generique(premier))
        return avec(std::move(modele), "inconnu", "generique");
    if (titre_video_famille(premier))
        return avec(std::move(modele), "inconnu", "famille");

    auto variantes = noms_variantes_titre(premier, autres);
    std::vector<VarianteTitre> essayees;
    std::vector<CandidatEtEntite> reserve;
    Etat etat;
    for (const auto& v : variantes) {
        essayees.push_back(v);
        auto trouves = wikidata_chercher(v.texte, annee, langue);
        if (!trouves)
            return panne(std::move(modele), trouves.error());
        for (auto& t : *trouves)
            if (std::none_of(reserve.begin(), reserve.end(),
                             [&](const CandidatEtEntite& r) { return r.first.wikidata == t.first.wikidata; }))
                reserve.push_back(std::move(t));

        std::optional<std::size_t> meilleur;
        float meilleur_score = 0;
        for (std::size_t i = 0; i < reserve.size(); ++i) {
            const auto& c = reserve[i].first;
            float s = score_titres(c, essayees);
            if (s < 0.5f)
                continue;
            float ajuste = s;
            if (c.serie != serie)
                ajuste -= 0.3f;
            if (annee)
                if (auto d = ecart_annees(c, *annee)) {
                    if (*d == 0)
                        ajuste += 0.3f;
                    else if (*d == 1)
                        ajuste += 0.2f;
                    else
                        ajuste -= 0.4f;
                }
            if (!meilleur || ajuste > meilleur_score) {
                meilleur = i;
                meilleur_score = ajuste;
            }
        }
        if (!meilleur || meilleur_score < 0.5f) {
            etat = {};
            continue;
        }
        const auto& c = reserve[*meilleur].first;
        const float s = score_titres(c, essayees);
        auto arreter = [&](Etat::Genre genre, std::string raison = {}) {
            etat = {genre, *meilleur, std::move(raison)};
        };
        if (s < 0.85f) {
            arreter(Etat::Genre::Doute, "titre");
            continue;
        }
        auto ecart = annee ? ecart_annees(c, *annee) : std::nullopt;
        if (annee && (c.annee || !c.annees.empty()) && ecart && *ecart >= 2) {
            arreter(Etat::Genre::Doute, "annee");
            break;
        }
        if (duree && !serie && c.duree_min && *duree > 1.0) {
            const double d = *duree, m = *c.duree_min;
            if (std::abs(m - d) > 2.0 && std::abs(m - d) / d > 0.1) {
                const bool version_longue = d > m && annee && (d - m) / std::max(m, 1.0) <= 0.4 && ecart && *ecart < 2;
                if (version_longue) {
                    if (c.serie)
                        arreter(Etat::Genre::Doute, "type");
                    else
                        arreter(Etat::Genre::Accepte);
                } else {
                    arreter(Etat::Genre::Doute, "duree");
                }
                break;
            }
        }
        if (c.serie != serie) {
            arreter(Etat::Genre::Doute, "type");
            break;
        }
        if (annee) {
            arreter(Etat::Genre::Accepte);
            break;
        }
        auto egaux = std::count_if(reserve.begin(), reserve.end(), [&](const CandidatEtEntite& r) {
            return r.first.serie == serie && score_titres(r.first, essayees) >= 0.85f;
        });
        if (egaux <= 1)
            arreter(Etat::Genre::Accepte);
        else
            arreter(Etat::Genre::Doute, "annee");
        break;
    }

    switch (etat.genre) {
    case Etat::Genre::Accepte:
        return sur(std::move(modele), reserve[etat.candidat], langue);
    case Etat::Genre::Doute:
        return avec(std::move(modele), "doute", etat.raison, infos_partielles(reserve[etat.candidat].first));
    case Etat::Genre::Rien:
        break;
    }
    return avec(std::move(modele), "inconnu");
}

Identification identification_garder_doute(const std::optional<Identification>& precedente, Identification nouvelle)
{
    if (precedente && precedente->verdict == "doute" && precedente->question == nouvelle.question &&
        nouvelle.verdict == "inconnu" && !nouvelle.raison) {
        Identification r = *precedente;
        r.essaye_le = nouvelle.essaye_le;
        r.methode = 3;
        return r;
    }
    return nouvelle;
}

} // namespace zizuze::mediatheque
