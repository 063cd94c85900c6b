#include "mediatheque/mod/vues.hpp"
#include "mediatheque/enregistrements/json/membre.hpp"

#include "coquille/systeme.hpp"
#include "mediatheque/catalogue/chemins_bibliotheque.hpp"
#include "mediatheque/catalogue/sequences_vues.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/enregistrements/cle.hpp"
#include "mediatheque/enregistrements/tache_piste_json.hpp"
#include "mediatheque/bases_en_ligne/tmdb.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/mod/objets_video.hpp"
#include "mediatheque/sagas/sagas_cles.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <system_error>

namespace zizuze::mediatheque {

using Json = nlohmann::json;

namespace {

constexpr std::size_t LIMITE_REVUE = 500;

// The snapshot as a value; null when it does not parse.
Json instantane_lu(const EtatMediatheque& etat)
{
    if (!etat.instantane || etat.instantane->empty())
        return nullptr;
    return Json::parse(*etat.instantane, nullptr, false);
}

std::size_t longueur(const Json& v, const char* cle)
{
    const auto& m = membre(v, cle);
    return m.is_array() ? m.size() : 0;
}

std::uint64_t taille_images(const std::optional<std::filesystem::path>& dossier)
{
    auto images = mediatheque_dossier_images(dossier);
    if (!images)
        return 0;
    std::uint64_t total = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(*images, ec), fin;
    for (; !ec && it != fin; it.increment(ec)) {
        auto s = it->symlink_status(ec);
        if (ec) {
            ec.clear();
            continue;
        }
        if (std::filesystem::is_regular_file(s)) {
            auto t = it->file_size(ec);
            if (!ec)
                total += t;
            ec.clear();
        }
    }
    return total;
}

std::vector<DossierListe> listes_de(const std::vector<DossierParcouru>& parcours)
{
    std::vector<DossierListe> l;
    l.reserve(parcours.size());
    for (const auto& d : parcours)
        l.push_back(construction::liste_de(d));
    return l;
}

std::map<std::string, Json> index_films(const Json& instantane)
{
    std::map<std::string, Json> index;
    const auto& films = membre(instantane, "films");
    if (!films.is_array())
        return index;
    for (const auto& f : films) {
        const auto& id = membre(f, "id");
        if (id.is_string())
            index[id.get<std::string>()] = f;
    }
    return index;
}

Json videos_reperes(const Json& videos, const EtatMediatheque& etat)
{
    Json r = Json::array();
    if (!videos.is_array())
        return r;
    for (const auto& v : videos) {
        Json o = Json::object();
        o["media"] = membre(v, "id");
        for (auto cle : {"titre", "saison", "episode", "dureeS", "reperes"})
            o[cle] = membre(v, cle);
        const auto& id = membre(v, "id");
        const std::string texte = id.is_string() ? id.get<std::string>() : std::string();
        std::string chemin;
        if (etat.catalogue)
            if (auto it = etat.catalogue->tables.medias.find(texte); it != etat.catalogue->tables.medias.end())
                chemin = it->second;
        Json automatique = nullptr;
        if (auto e = etat.cache.videos.find(chemin); e != etat.cache.videos.end() && e->second.reperes &&
                                                      e->second.reperes->reperes)
            automatique = construction::reperes_objet(*e->second.reperes->reperes);
        o["auto"] = std::move(automatique);
        o["manuel"] = etat.reglage.reperes.contains(texte);
        r.push_back(std::move(o));
    }
    return r;
}

} // namespace

Json mediatheque_etat_depuis(const EtatMediatheque& etat, const std::optional<std::filesystem::path>& dossier,
                             bool cle_tmdb, AvecCle avec_cle)
{
    const auto instantane = instantane_lu(etat);
    std::size_t episodes = 0;
    const auto& series = membre(instantane, "series");
    if (series.is_array())
        for (const auto& s : series) {
            const auto& saisons = membre(s, "saisons");
            if (saisons.is_array())
                for (const auto& saison : saisons)
                    episodes += longueur(saison, "episodes");
        }
    std::vector<std::string> racines;
    for (const auto& d : etat.dossiers)
        racines.push_back(d.nom);
    const auto listes = listes_de(etat.parcours);
    const auto arbre = dossiers_arborescence(racines, listes);
    Json titres = Json::object();
    for (const auto& d : arbre)
        if (!titres.contains(d))
            titres[d] = taille_sous_dossier(listes, d);
    std::uint64_t fiches = 0;
    for (const auto& [cle, fiche] : etat.cache.enrichi.tmdb)
        if (fiche.tmdb)
            ++fiches;
    std::uint64_t resumes = 0;
    for (const auto& [cle, r] : etat.cache.enrichi.ia)
        if (r.texte)
            ++resumes;

    Json v = Json::object();
    v["aIdentifier"] = etat.a_identifier;
    v["aVerifier"] = longueur(instantane, "aVerifier");
    v["actif"] = !etat.dossiers.empty();
    v["autoEnfants"] = etat.reglage.auto_enfants;
    if (avec_cle == AvecCle::oui)
        v["cle"] = etat.reglage.cle;
    v["dossiers"] = arbre;
    v["enfants"] = etat.reglage.enfants;
    v["episodes"] = episodes;
    v["etape"] = etat.etape;
    v["famille"] = etat.reglage.famille;
    v["films"] = longueur(instantane, "films");
    v["identifies"] = etat.identifies;
    v["nonSurveilles"] = etat.non_surveilles;
    v["installationOutils"] = etat.outils_installation ? Json(*etat.outils_installation) : Json();
    v["outils"] = etat.outils.has_value();
    v["racines"] = racines;
    v["series"] = longueur(instantane, "series");
    v["sourcesLocales"] = {
        {"resumeIa", etat.reglage.resume_ia},
        {"resumesIa", resumes},
        {"tmdb",
         {{"cle", cle_tmdb},
          {"erreur", etat.cache.enrichi.tmdb_erreur ? Json(*etat.cache.enrichi.tmdb_erreur) : Json()},
          {"fiches", fiches},
          {"introuvables", etat.cache.enrichi.tmdb.size() - fiches}}}};
    v["souvenirs"] = longueur(instantane, "souvenirs");
    v["taches"] = tache_piste_json(etat.taches);
    v["tailleImages"] = taille_images(dossier);
    v["titresParDossier"] = std::move(titres);
    return v;
}

Json mediatheque_etat_json(ContexteMediatheque& contexte, AvecCle avec_cle)
{
    auto garde = mediatheque_verrouiller(contexte);
    mediatheque_charger(contexte.dossier, *garde);
    bool cle_tmdb = false;
    if (contexte.dossier)
        if (auto lue = tmdb_cle_lire_trousseau(); lue && *lue)
            cle_tmdb = tmdb_cle_valide(**lue);
    return mediatheque_etat_depuis(*garde, contexte.dossier, cle_tmdb, avec_cle);
}

Json sagas_depuis(const EtatMediatheque& etat)
{
    const auto instantane = instantane_lu(etat);
    const auto index = index_films(instantane);
    Json sagas = Json::array();
    std::set<std::string> membres;
    if (etat.catalogue) {
        const auto cle = cle_depuis_base64(etat.reglage.cle);
        for (const auto& s : etat.catalogue->sagas) {
            Json films = Json::array();
            for (const auto& f : s.films) {
                films.push_back(saga_film_json(index, f));
                membres.insert(f);
            }
            Json chrono = nullptr;
            if (s.chrono) {
                chrono = Json::array();
                for (const auto& f : *s.chrono)
                    chrono.push_back(saga_film_json(index, f));
            }
            sagas.push_back({{"chrono", std::move(chrono)},
                             {"cle", s.cle},
                             {"films", std::move(films)},
                             {"id", cle ? saga_id(*cle, s.cle) : std::string()},
                             {"nom", s.nom},
                             {"ordreManuel", etat.reglage.sagas.ordres.contains(s.cle)},
                             {"source", s.source},
                             {"total", s.total ? Json(*s.total) : Json()}});
        }
    }
    Json seuls = Json::array();
    films_non_groupes(membre(instantane, "films"), membres, index, [&](Json f) { seuls.push_back(std::move(f)); });
    Json non_groupees = Json::array();
    const auto langue = saga_langue_index(coquille::langue_systeme());
    for (const auto& cle : etat.reglage.sagas.non_groupees) {
        std::string nom = cle;
        if (auto n = etat.reglage.sagas.noms.find(cle); n != etat.reglage.sagas.noms.end())
            nom = n->second;
        else if (auto t = saga_table_trouver(cle))
            nom = std::string(t->noms[langue]);
        else {
            const std::string q = cle.starts_with("wd:") ? cle.substr(3) : cle;
            if (auto s = etat.cache.sagas.sagas.find(q); s != etat.cache.sagas.sagas.end() && s->second.nom)
                nom = *s->second.nom;
        }
        non_groupees.push_back({{"cle", cle}, {"nom", nom}});
    }
    return {{"etape", etat.etape}, {"nonGroupees", std::move(non_groupees)}, {"sagas", std::move(sagas)},
            {"seuls", std::move(seuls)}};
}

Json sagas_json(ContexteMediatheque& contexte)
{
    auto garde = mediatheque_verrouiller(contexte);
    return sagas_depuis(*garde);
}

Json reperes_depuis(const EtatMediatheque& etat)
{
    const auto instantane = instantane_lu(etat);
    Json series = Json::array();
    const auto& s = membre(instantane, "series");
    if (s.is_array())
        for (const auto& serie : s) {
            Json saisons = Json::array();
            const auto& ss = membre(serie, "saisons");
            if (ss.is_array())
                for (const auto& saison : ss)
                    saisons.push_back({{"episodes", videos_reperes(membre(saison, "episodes"), etat)},
                                       {"numero", membre(saison, "numero")}});
            series.push_back({{"saisons", std::move(saisons)}, {"titre", membre(serie, "titre")}});
        }
    return {{"etape", etat.etape}, {"films", videos_reperes(membre(instantane, "films"), etat)},
            {"series", std::move(series)}};
}

Json reperes_json(ContexteMediatheque& contexte)
{
    auto garde = mediatheque_verrouiller(contexte);
    return reperes_depuis(*garde);
}

Json identifications_depuis(const EtatMediatheque& etat)
{
    static const Json vide = Json::object();
    const Json& catalogue = etat.catalogue ? etat.catalogue->document : vide;
    Json a_verifier = Json::array();
    const auto& films = membre(catalogue, "films");
    if (films.is_array())
        for (const auto& f : films) {
            if (a_verifier.size() >= LIMITE_REVUE)
                break;
            if (!membre(f, "aVerifier").is_null())
                a_verifier.push_back(video_resume_json(f));
        }
    Json ranges = Json::array();
    videos_rangees(films, membre(catalogue, "series"), membre(catalogue, "souvenirs"), LIMITE_REVUE,
                   [&](Json v) { ranges.push_back(std::move(v)); });
    return {{"aVerifier", std::move(a_verifier)}, {"ranges", std::move(ranges)}};
}

Json identifications_json(ContexteMediatheque& contexte)
{
    auto garde = mediatheque_verrouiller(contexte);
    return identifications_depuis(*garde);
}

} // namespace zizuze::mediatheque
