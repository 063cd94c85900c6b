#include "mediatheque/passes/tmdb_identification.hpp"

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "internet/internet_json.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/enrichi/enrichi_textes.hpp"
#include "mediatheque/bases_en_ligne/tmdb.hpp"
#include "mediatheque/bases_en_ligne/wikidata.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/noms/noms_titres.hpp"
#include "mediatheque/passes/tmdb_fiche.hpp"
#include "mediatheque/passes/tmdb_ordres.hpp"
#include "plateforme/ascii.hpp"
#include "caracteres/unicode.hpp"

#include "mediatheque/passes/membres_json.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <array>
#include <atomic>
#include <map>
#include <variant>

namespace zizuze::mediatheque {

namespace {

using Json = nlohmann::json;
using namespace reponse;

constexpr std::size_t IDS_PAR_SPARQL = 80;
constexpr std::size_t TITRES_PAR_RECHERCHE = 2;
constexpr std::size_t RESULTATS_PAR_REPONSE = 10;
constexpr int ECHECS_AVANT_ARRET = 5;
constexpr std::size_t TITRES_ENTRE_RECONSTRUCTIONS = 10;

struct RechercheTmdb {
    std::string cle;
    std::vector<std::string> titres;
    std::optional<std::string> wikidata;
    std::optional<std::string> imdb;
    std::optional<std::uint16_t> annee;
    bool film = true;
};

std::optional<std::uint16_t> annee_de(std::string_view texte)
{
    if (texte.starts_with("+"))
        texte.remove_prefix(1);
    auto n = plateforme::lire_decimal(texte);
    if (!n || *n > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(*n);
}

bool imdb_valide(const std::string& imdb)
{
    return imdb.size() >= 2 && imdb.size() <= 12 && imdb.starts_with("tt") &&
           std::all_of(imdb.begin() + 2, imdb.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<RechercheTmdb> recherche_de(const Json& e, bool film, const EtatMediatheque& etat, std::uint64_t maintenant)
{
    if (e.value("famille", Json()) == Json(true))
        return std::nullopt;
    if (e.value("sourceResume", Json()) == Json("nfo") && e.value("afficheMaison", Json()) == Json(false))
        return std::nullopt;
    auto titre = texte(e, "titre");
    if (!titre || titre->empty())
        return std::nullopt;
    RechercheTmdb r;
    r.film = film;
    if (auto w = texte(e, "wikidata"); w && wikidata_id_valide(*w))
        r.wikidata = w;
    if (auto a = entier(membre(e, "annee")); a && *a <= 65535)
        r.annee = static_cast<std::uint16_t>(*a);
    r.cle = tmdb_cle_recherche(film, r.wikidata, *titre, r.annee);
    const auto& fiches = etat.cache.enrichi.tmdb;
    if (auto it = fiches.find(r.cle); it != fiches.end() && !fiche_tmdb_a_chercher(maintenant, &it->second))
        return std::nullopt;
    r.titres.push_back(*titre);
    if (auto o = texte(e, "titreOriginal"))
        r.titres.push_back(*o);
    if (const Json* lu = membre(e, "lu"))
        if (auto t = texte(*lu, "titre"))
            r.titres.push_back(*t);
    if (film && etat.catalogue)
        if (auto id = texte(e, "id")) {
            const auto& medias = etat.catalogue->tables.medias;
            if (auto it = medias.find(*id); it != medias.end())
                r.imdb = cache_texte_chercher(etat.cache.videos, it->second);
        }
    return r;
}

// "film:Q…" / "serie:Q…" → TMDB id, from Wikidata's P4947 / P4983.
std::map<std::string, std::uint64_t> ids_par_wikidata(PasseReseau& passe, const std::vector<RechercheTmdb>& titres)
{
    std::map<std::string, std::uint64_t> r;
    for (bool film : {true, false}) {
        std::vector<std::string> ids;
        for (const auto& t : titres)
            if (t.film == film && t.wikidata)
                ids.push_back(*t.wikidata);
        if (ids.empty() || arret_demande(passe))
            continue;
        std::map<std::string, std::uint64_t> trouves;
        bool echec = false;
        for (const auto& requete : wikidata_sparql_requetes(ids, film ? "P4947" : "P4983")) {
            enrichi_attendre();
            auto reponse = internet::internet_get_json(wikidata_sparql_adresse(requete));
            if (!reponse) {
                std::fprintf(stderr, "médiathèque : identifiants TMDB de Wikidata : %s\n", reponse.error().c_str());
                echec = true;
                break;
            }
            for (auto& [wikidata, valeur] : wikidata_sparql_lire(*reponse, "t"))
                if (auto id = tmdb_id_texte(valeur))
                    trouves.emplace(wikidata, *id);
        }
        if (echec)
            continue;
        for (const auto& [wikidata, id] : trouves)
            r[std::string(film ? "film:" : "serie:") + wikidata] = id;
    }
    return r;
}

struct Trouve {
    std::uint64_t id;
    std::string origine;
};

using Issue = std::variant<std::optional<Trouve>, ErreurTmdb>;

Issue chercher_id(const RechercheTmdb& t, const std::map<std::string, std::uint64_t>& par_wikidata,
                  const std::string& cle, const std::atomic<bool>* arret)
{
    if (auto it = par_wikidata.find(t.cle); it != par_wikidata.end())
        return std::optional(Trouve{it->second, "wikidata"});
    if (t.imdb && imdb_valide(*t.imdb)) {
        auto r = tmdb_requete_attendre(cle, "/find/" + *t.imdb, {{"external_source", "imdb_id"}}, arret);
        if (auto* e = std::get_if<ErreurTmdb>(&r))
            return *e;
        if (auto* j = std::get_if<Json>(&r))
            if (const Json* resultats = membre(*j, t.film ? "movie_results" : "tv_results");
                resultats && resultats->is_array() && !resultats->empty())
                if (auto id = entier(membre((*resultats)[0], "id")))
                    return std::optional(Trouve{*id, "imdb"});
    }
    std::vector<Json> reponses;
    std::size_t cherches = 0;
    for (const auto& titre : t.titres) {
        if (cherches == TITRES_PAR_RECHERCHE)
            break;
        if (coquille::rogner(titre).empty())
            continue;
        ++cherches;
        ParametresTmdb p = {{"query", titre}, {"language", "fr-FR"}, {"include_adult", "false"}};
        if (t.annee)
            p.emplace_back(t.film ? "year" : "first_air_date_year", std::to_string(*t.annee));
        auto r = tmdb_requete_attendre(cle, t.film ? "/search/movie" : "/search/tv", p, arret);
        if (auto* e = std::get_if<ErreurTmdb>(&r))
            return *e;
        if (auto* j = std::get_if<Json>(&r)) {
            reponses.push_back(std::move(*j));
            if (auto id = tmdb_candidat_choisir(reponses, t.film, t.titres, t.annee))
                return std::optional(Trouve{*id, "recherche"});
        }
    }
    return std::optional<Trouve>();
}

FicheTmdb introuvable(std::uint64_t lu_le)
{
    FicheTmdb f;
    f.le = lu_le;
    f.version = VERSION_FICHE_TMDB;
    return f;
}

} // namespace

std::optional<std::uint64_t> tmdb_id_texte(std::string_view valeur)
{
    valeur = coquille::rogner(valeur);
    if (valeur.starts_with("+"))
        valeur.remove_prefix(1);
    return plateforme::lire_decimal(valeur);
}

std::optional<std::uint64_t> tmdb_candidat_choisir(const std::vector<Json>& reponses, bool film,
                                                   const std::vector<std::string>& titres,
                                                   std::optional<std::uint16_t> annee)
{
    struct Candidat {
        double popularite;
        float score;
        std::uint64_t id;
    };
    std::vector<Candidat> liste;
    for (const auto& reponse : reponses) {
        const Json* resultats = membre(reponse, "results");
        if (!resultats || !resultats->is_array())
            continue;
        std::size_t vus = 0;
        for (const auto& e : *resultats) {
            if (vus++ == RESULTATS_PAR_REPONSE)
                break;
            auto id = entier(membre(e, "id"));
            if (!id)
                continue;
            float score = 0;
            for (auto nom_cle : film ? std::array{"title", "original_title"} : std::array{"name", "original_name"})
                if (auto nom = texte(e, nom_cle))
                    for (const auto& t : titres)
                        if (!t.empty()) {
                            float s = titres_similarite(t, *nom);
                            if (!std::isnan(s) && s > score)
                                score = s;
                        }
            std::optional<std::uint16_t> sa_annee;
            if (auto date = texte(e, film ? "release_date" : "first_air_date");
                date && date->size() >= 4 && (date->size() == 4 || (static_cast<unsigned char>((*date)[4]) & 0xC0) != 0x80))
                sa_annee = annee_de(std::string_view(*date).substr(0, 4));
            bool accepte = annee ? (sa_annee && std::abs(int(*sa_annee) - int(*annee)) <= 1 && score >= 0.85f)
                                 : score >= 0.95f;
            if (!accepte || std::any_of(liste.begin(), liste.end(), [&](const Candidat& c) { return c.id == *id; }))
                continue;
            const Json* pop = membre(e, "popularity");
            liste.push_back({pop && pop->is_number() ? pop->get<double>() : 0.0, score, *id});
        }
    }
    if (!annee)
        return liste.size() == 1 ? std::optional(liste.front().id) : std::nullopt;
    if (liste.empty())
        return std::nullopt;
    std::stable_sort(liste.begin(), liste.end(), [](const Candidat& a, const Candidat& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.popularite > b.popularite;
    });
    return liste.front().id;
}

void tmdb_identifier(PasseReseau& passe)
{
    if (!passe.contexte.dossier)
        return;
    auto lue = tmdb_cle_lire_trousseau();
    if (!lue) {
        std::fprintf(stderr, "médiathèque : clé TMDB illisible : %s\n", lue.error().c_str());
        return;
    }
    if (!*lue || !tmdb_cle_valide(**lue))
        return;
    const std::string cle = **lue;
    const std::uint64_t maintenant = coquille::maintenant_ms();

    std::vector<RechercheTmdb> titres;
    {
        auto etat = mediatheque_verrouiller(passe.contexte);
        if (etat->catalogue)
            for (bool film : {true, false})
                if (const Json* tableau = membre(etat->catalogue->document, film ? "films" : "series");
                    tableau && tableau->is_array())
                    for (const auto& e : *tableau)
                        if (auto r = recherche_de(e, film, *etat, maintenant))
                            titres.push_back(std::move(*r));
    }
    if (titres.empty()) {
        tmdb_ordres_saisons(passe, cle);
        return;
    }
    {
        auto etat = mediatheque_verrouiller(passe.contexte);
        etat->etape = "affiches";
        etat->cache.enrichi.tmdb_erreur.reset();
    }

    const auto par_wikidata = ids_par_wikidata(passe, titres);
    const auto dossier_images = *passe.contexte.dossier / "mediatheque" / "tmdb";
    const std::atomic<bool>* arret = passe.contexte.arret.get();
    int echecs = 0;
    std::size_t traites = 0;
    for (const auto& t : titres) {
        if (arret_demande(passe))
            break;
        const std::uint64_t lu_le = coquille::maintenant_ms();
        std::optional<ErreurTmdb> erreur;
        std::optional<FicheTmdb> fiche;
        auto issue = chercher_id(t, par_wikidata, cle, arret);
        if (auto* e = std::get_if<ErreurTmdb>(&issue)) {
            erreur = *e;
        } else if (const auto& trouve = std::get<std::optional<Trouve>>(issue); !trouve) {
            fiche = introuvable(lu_le);
        } else {
            ParametresTmdb p = {{"language", "fr-FR"},
                                {"append_to_response", t.film ? "images,credits,release_dates" : "images,credits"},
                                {"include_image_language", "fr,en,null"}};
            auto details = tmdb_requete_attendre(cle, std::string(t.film ? "/movie/" : "/tv/") + std::to_string(trouve->id), p, arret);
            if (auto* e = std::get_if<ErreurTmdb>(&details))
                erreur = *e;
            else if (std::holds_alternative<TmdbIntrouvable>(details))
                fiche = introuvable(lu_le);
            else if (auto f = tmdb_fiche_construire(std::get<Json>(details), t.film, trouve->id, trouve->origine, lu_le,
                                                    cle, dossier_images, arret))
                fiche = std::move(*f);
            else
                erreur = f.error();
        }

        if (fiche) {
            auto etat = mediatheque_verrouiller(passe.contexte);
            etat->cache.enrichi.tmdb[t.cle] = std::move(*fiche);
            echecs = 0;
        } else if (erreur && erreur->genre == ErreurTmdb::Genre::Refusee) {
            {
                auto etat = mediatheque_verrouiller(passe.contexte);
                etat->cache.enrichi.tmdb_erreur = "refusee";
            }
            std::fprintf(stderr, "médiathèque : TMDB a refusé la clé\n");
            break;
        } else if (erreur) {
            std::fprintf(stderr, "médiathèque : TMDB : %s\n", masquer_cle(tmdb_erreur_texte(*erreur), cle).c_str());
            if (++echecs == ECHECS_AVANT_ARRET) {
                auto etat = mediatheque_verrouiller(passe.contexte);
                etat->cache.enrichi.tmdb_erreur = "reseau";
                break;
            }
        }
        if (++traites % TITRES_ENTRE_RECONSTRUCTIONS == 0)
            reconstruire_et_enregistrer(passe);
    }
    reconstruire_et_enregistrer(passe);
    tmdb_ordres_saisons(passe, cle);
}

} // namespace zizuze::mediatheque
