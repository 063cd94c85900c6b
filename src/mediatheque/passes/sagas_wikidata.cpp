#include "mediatheque/passes/sagas_wikidata.hpp"

#include "coquille/systeme.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/bases_en_ligne/wikidata.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/sagas/sagas_cles.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <variant>

namespace zizuze::mediatheque {

namespace {

using Json = nlohmann::json;

constexpr std::size_t FILMS_PAR_LOT = 50;
constexpr std::size_t IDS_WIKIDATA_PAR_REQUETE = 20;
constexpr int NIVEAUX_VOISINS = 3;
constexpr std::size_t VOISINS_PAR_NIVEAU = 8;
constexpr std::size_t SERIES_PAR_PASSE = 200;
constexpr std::uint64_t SAGAS_ENTRE_RECONSTRUCTIONS = 10;
constexpr const char* LISTE_WIKIMEDIA = "Q13406463";

using SeriesNotees = std::vector<std::pair<std::string, std::optional<double>>>;

struct Notes {
    SeriesNotees series; // with the film's ordinal in each
    std::vector<std::string> voisins;
};

const Json* entite_de(const Json& reponse, const std::string& id)
{
    auto e = reponse.find("entities");
    if (e == reponse.end() || !e->is_object())
        return nullptr;
    auto it = e->find(id);
    return it != e->end() && it->is_object() ? &*it : nullptr;
}

// Claims of the ids, 20 per request; every id gets notes (empty when its entity is no object).
std::expected<void, std::string> noter(const std::vector<std::string>& ids, std::map<std::string, Notes>& notes)
{
    for (const auto& lot : par_lots(ids, IDS_WIKIDATA_PAR_REQUETE)) {
        auto reponse = wikidata_api(wikidata_parametres_revendications(lot));
        if (!reponse)
            return std::unexpected(reponse.error());
        for (const auto& id : lot) {
            Notes n;
            if (const Json* e = entite_de(*reponse, id)) {
                for (auto& s : wikidata_series_du_film(*e))
                    n.series.emplace_back(std::move(s.id), s.ordinal);
                n.voisins = wikidata_voisins(*e);
            }
            notes[id] = std::move(n);
        }
    }
    return {};
}

void trier_unique(std::vector<std::string>& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// One batch of films: their series, else those of the nearest neighbour (3 levels at most).
std::expected<std::map<std::string, SeriesDuFilm>, std::string> lire_lot(const std::vector<std::string>& lot,
                                                                          std::uint64_t t)
{
    std::map<std::string, Notes> connus;
    if (auto r = noter(lot, connus); !r)
        return std::unexpected(r.error());
    std::map<std::string, SeriesNotees> series;
    for (const auto& id : lot)
        series[id] = connus[id].series;

    std::map<std::string, std::vector<std::string>> frontieres;
    for (const auto& id : lot)
        if (series[id].empty())
            frontieres[id] = connus[id].voisins;
    for (int niveau = 0; niveau < NIVEAUX_VOISINS && !frontieres.empty(); ++niveau) {
        std::vector<std::string> a_lire;
        for (const auto& [film, frontiere] : frontieres)
            for (const auto& v : frontiere)
                if (!connus.contains(v))
                    a_lire.push_back(v);
        trier_unique(a_lire);
        if (auto r = noter(a_lire, connus); !r)
            return std::unexpected(r.error());
        std::map<std::string, std::vector<std::string>> suivantes;
        for (const auto& [film, frontiere] : frontieres) {
            auto trouve = std::find_if(frontiere.begin(), frontiere.end(), [&](const std::string& v) {
                auto it = connus.find(v);
                return it != connus.end() && !it->second.series.empty();
            });
            if (trouve != frontiere.end()) {
                for (const auto& [s, _] : connus[*trouve].series)
                    series[film].emplace_back(s, std::nullopt);
                continue;
            }
            std::vector<std::string> suivante;
            for (const auto& v : frontiere)
                if (auto it = connus.find(v); it != connus.end())
                    for (const auto& w : it->second.voisins)
                        if (w != film && std::find(frontiere.begin(), frontiere.end(), w) == frontiere.end())
                            suivante.push_back(w);
            trier_unique(suivante);
            if (suivante.size() > VOISINS_PAR_NIVEAU)
                suivante.resize(VOISINS_PAR_NIVEAU);
            if (!suivante.empty())
                suivantes[film] = std::move(suivante);
        }
        frontieres = std::move(suivantes);
    }

    std::map<std::string, SeriesDuFilm> lus;
    for (const auto& id : lot) {
        SeriesDuFilm r;
        r.series = series[id];
        r.voisins = connus[id].voisins;
        r.lu_le = t;
        r.version = VERSION_SAGAS;
        lus[id] = std::move(r);
    }
    return lus;
}

struct Lecture {
    std::optional<std::string> nom;
    bool liste = false;
    std::vector<Membre> membres;
};

using Resultat = std::variant<Lecture, std::string>;

// Under the lock: the reading or its failure, then a rebuild every tenth recording.
bool enregistrer(PasseReseau& passe, const std::string& cle, Resultat resultat, std::string_view langue,
                 std::uint64_t t, std::uint64_t& compteur)
{
    bool lu = std::holds_alternative<Lecture>(resultat);
    {
        auto etat = mediatheque_verrouiller(passe.contexte);
        auto& sagas = etat->cache.sagas.sagas;
        if (auto* l = std::get_if<Lecture>(&resultat)) {
            sagas[cle] = {VERSION_SAGAS, l->nom, l->liste, std::move(l->membres), std::string(langue), t, false};
        } else {
            std::fprintf(stderr, "médiathèque : saga non lue : %s\n", std::get<std::string>(resultat).c_str());
            auto& entree = sagas[cle];
            entree.panne = true;
            entree.lu_le = t;
            entree.version = VERSION_SAGAS;
        }
    }
    if (++compteur % SAGAS_ENTRE_RECONSTRUCTIONS == 0)
        reconstruire_et_enregistrer(passe);
    return lu;
}

Resultat lire_serie(const std::string& s, std::string_view langue)
{
    if (!wikidata_id_valide(s))
        return std::string("identifiant de série invalide");
    auto reponse = wikidata_api(wikidata_parametres_libelles_revendications({s}, langue));
    if (!reponse)
        return reponse.error();
    Lecture l;
    if (const Json* e = entite_de(*reponse, s)) {
        l.nom = wikidata_libelle(*e, langue);
        auto classes = wikidata_ids_propriete(*e, "P31");
        if (std::find(classes.begin(), classes.end(), LISTE_WIKIMEDIA) != classes.end()) {
            l.liste = true;
            return l;
        }
    }
    std::vector<std::string> ids;
    for (auto texte : {"haswbstatement:P179=" + s, "haswbstatement:P8345=" + s + " haswbstatement:P31=Q11424|P31=Q202866"}) {
        auto r = wikidata_api(wikidata_parametres_sagas(texte));
        if (!r)
            return r.error();
        auto q = r->find("query");
        if (q == r->end() || !q->is_object())
            continue;
        auto resultats = q->find("search");
        if (resultats == q->end() || !resultats->is_array())
            continue;
        for (const auto& x : *resultats)
            if (x.is_object())
                if (auto t = x.find("title"); t != x.end() && t->is_string() &&
                    std::find(ids.begin(), ids.end(), t->get<std::string>()) == ids.end())
                    ids.push_back(t->get<std::string>());
    }
    auto membres = wikidata_membres(ids, s, langue);
    if (!membres)
        return membres.error();
    l.membres = std::move(*membres);
    return l;
}

} // namespace

std::expected<std::vector<Membre>, std::string> wikidata_membres(const std::vector<std::string>& ids,
                                                                 const std::optional<std::string>& serie,
                                                                 std::string_view langue)
{
    std::vector<Membre> membres;
    std::vector<std::string> valides;
    // Ids from replies go into later requests: only well-formed ones.
    for (const auto& id : ids)
        if (wikidata_id_valide(id))
            valides.push_back(id);
    for (const auto& lot : par_lots(valides, IDS_WIKIDATA_PAR_REQUETE)) {
        auto reponse = wikidata_api(wikidata_parametres_libelles_revendications(lot, langue));
        if (!reponse)
            return std::unexpected(reponse.error());
        for (const auto& id : lot) {
            const Json* e = entite_de(*reponse, id);
            if (!e)
                continue;
            auto c = wikidata_candidat(*e, langue);
            if (!c || c->serie)
                continue;
            Membre m{c->wikidata, c->titre, c->annee, std::nullopt};
            if (serie)
                for (const auto& s : wikidata_series_du_film(*e))
                    if (s.id == *serie) {
                        m.ordre = s.ordinal;
                        break;
                    }
            membres.push_back(std::move(m));
        }
    }
    return membres;
}

void sagas_wikidata(PasseReseau& passe)
{
    const std::string langue = coquille::langue_systeme();
    const std::uint64_t t = coquille::maintenant_ms();
    std::vector<std::string> films;
    std::map<std::string, SeriesDuFilm> copie;
    {
        auto etat = mediatheque_verrouiller(passe.contexte);
        etat->etape = "sagas";
        if (etat->catalogue)
            films = etat->catalogue->wikidata_films;
        copie = etat->cache.sagas.films;
    }

    std::vector<std::string> a_lire;
    for (const auto& id : films) {
        auto it = copie.find(id);
        if (series_du_film_perimees(t, it == copie.end() ? nullptr : &it->second) &&
            std::find(a_lire.begin(), a_lire.end(), id) == a_lire.end())
            a_lire.push_back(id);
    }
    for (const auto& lot : par_lots(a_lire, FILMS_PAR_LOT)) {
        if (arret_demande(passe))
            return;
        auto lus = lire_lot(lot, t);
        auto etat = mediatheque_verrouiller(passe.contexte);
        auto& cache = etat->cache.sagas.films;
        if (lus) {
            for (auto& [id, r] : *lus)
                cache[id] = std::move(r);
            continue;
        }
        std::fprintf(stderr, "médiathèque : sagas, Wikidata injoignable : %s\n", lus.error().c_str());
        for (const auto& id : lot) {
            auto& r = cache[id];
            r.panne = true;
            r.lu_le = t;
            r.version = VERSION_SAGAS;
        }
        cache_enregistrer(passe.contexte.dossier, *etat);
        return;
    }

    std::vector<std::string> series, tables;
    {
        auto etat = mediatheque_verrouiller(passe.contexte);
        std::set<std::string> ensemble_series, ensemble_tables;
        for (const auto& id : films) {
            if (const auto* table = saga_table_du_film(id)) {
                ensemble_tables.insert(std::string(table->id));
                continue;
            }
            if (auto it = etat->cache.sagas.films.find(id); it != etat->cache.sagas.films.end())
                for (const auto& [s, _] : it->second.series)
                    ensemble_series.insert(s);
        }
        const auto& sagas = etat->cache.sagas.sagas;
        auto a_relire = [&](const std::string& cle) {
            auto it = sagas.find(cle);
            return saga_lue_perimee(t, it == sagas.end() ? nullptr : &it->second, langue);
        };
        for (const auto& s : ensemble_series)
            if (series.size() < SERIES_PAR_PASSE && a_relire(s))
                series.push_back(s);
        for (const auto& id : ensemble_tables)
            if (a_relire("table:" + id))
                tables.push_back(id);
    }

    std::uint64_t compteur = 0;
    for (const auto& id : tables) {
        if (arret_demande(passe))
            break;
        const std::string cle = "table:" + id;
        std::vector<std::string> ids;
        if (const auto* table = saga_table_trouver(cle))
            for (const auto& m : table->membres)
                ids.emplace_back(m.wikidata);
        auto membres = wikidata_membres(ids, std::nullopt, langue);
        Resultat r = membres ? Resultat(Lecture{std::nullopt, false, std::move(*membres)}) : Resultat(membres.error());
        if (!enregistrer(passe, cle, std::move(r), langue, t, compteur))
            break;
    }
    for (const auto& s : series) {
        if (arret_demande(passe))
            return;
        if (!enregistrer(passe, s, lire_serie(s, langue), langue, t, compteur))
            break;
    }
    reconstruire_et_enregistrer(passe);
}

} // namespace zizuze::mediatheque
