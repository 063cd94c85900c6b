#include "mediatheque/passes/tmdb_ordres.hpp"

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "mediatheque/bases_en_ligne/tmdb.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "caracteres/unicode.hpp"

#include "mediatheque/passes/membres_json.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <limits>

namespace zizuze::mediatheque {

namespace {

using Json = nlohmann::json;
using namespace reponse;

constexpr std::size_t MAX_SAISONS = 200;
constexpr std::array<std::string_view, 6> MOTS_SAISON = {"season", "saison", "staffel", "temporada", "stagione", "s"};
constexpr std::array<std::string_view, 7> TEXTES_SPECIAUX = {"special", "spécia", "specia", "extras",
                                                              "season 0", "saison 0", "unaired"};
constexpr std::array<std::string_view, 9> MOTS_SPECIAUX = {"ova", "ovas", "oav", "oavs", "movie",
                                                            "movies", "film", "films", "extra"};

std::optional<std::uint16_t> numero(const Json* j)
{
    if (j && j->is_number_integer() && j->get<std::int64_t>() >= 0 && j->get<std::int64_t>() <= 65535)
        return static_cast<std::uint16_t>(j->get<std::int64_t>());
    return std::nullopt;
}

std::uint64_t ordre(const Json& e)
{
    const Json* o = membre(e, "order");
    if (o && o->is_number_integer() && o->get<std::int64_t>() >= 0)
        return o->get<std::uint64_t>();
    return std::numeric_limits<std::uint64_t>::max();
}

std::vector<const Json*> tries(const Json* tableau)
{
    std::vector<const Json*> r;
    if (tableau && tableau->is_array())
        for (const auto& e : *tableau)
            r.push_back(&e);
    std::stable_sort(r.begin(), r.end(), [](const Json* a, const Json* b) { return ordre(*a) < ordre(*b); });
    return r;
}

std::string texte_ou_vide(const Json* j)
{
    return j && j->is_string() ? j->get<std::string>() : std::string();
}

bool id_groupe_valide(const std::string& id)
{
    return !id.empty() && id.size() <= 40 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// A failure ends the step: a refused key marks the cache, any other is logged.
void echec(PasseReseau& passe, const ErreurTmdb& e, const std::string& cle)
{
    if (e.genre == ErreurTmdb::Genre::Refusee) {
        auto etat = mediatheque_verrouiller(passe.contexte);
        etat->cache.enrichi.tmdb_erreur = "refusee";
    } else {
        std::fprintf(stderr, "médiathèque : ordre des saisons TMDB : %s\n",
                     masquer_cle(tmdb_erreur_texte(e), cle).c_str());
    }
}

} // namespace

std::vector<PaireNumeros> tmdb_saisons_comptes(const Json& details)
{
    std::vector<PaireNumeros> r;
    const Json* saisons = membre(details, "seasons");
    if (!saisons || !saisons->is_array())
        return r;
    for (const auto& s : *saisons) {
        auto n = numero(membre(s, "season_number"));
        auto c = numero(membre(s, "episode_count"));
        if (n && c && r.size() < MAX_SAISONS)
            r.emplace_back(*n, *c);
    }
    return r;
}

bool tmdb_groupe_special(std::string_view nom)
{
    auto bas = caracteres::minuscules(nom);
    for (auto t : TEXTES_SPECIAUX)
        if (bas.find(t) != std::string::npos)
            return true;
    // Words: maximal runs of letters and digits.
    std::string mot;
    auto fin_de_mot = [&] {
        bool trouve = std::find(MOTS_SPECIAUX.begin(), MOTS_SPECIAUX.end(), mot) != MOTS_SPECIAUX.end();
        mot.clear();
        return trouve;
    };
    for (std::size_t i = 0; i < bas.size();) {
        const std::size_t debut = i;
        char32_t c = caracteres::lire(bas, i);
        if (caracteres::est_alphabetique(c) || caracteres::est_numerique(c))
            mot.append(bas, debut, i - debut);
        else if (fin_de_mot())
            return true;
    }
    return fin_de_mot();
}

std::optional<GroupeTmdb> tmdb_groupes_episodes_lire(const Json& g)
{
    const Json* id = membre(g, "id");
    const Json* groupes = membre(g, "groups");
    if (!id || !id->is_string() || !groupes || !groupes->is_array())
        return std::nullopt;
    GroupeTmdb r;
    r.id = id->get<std::string>();
    r.nom = std::string(coquille::premiers_caracteres(texte_ou_vide(membre(g, "name")), 80));
    std::uint16_t compteur = 1;
    for (const Json* s : tries(groupes)) {
        if (r.saisons.size() == MAX_SAISONS)
            break;
        const Json* episodes = membre(*s, "episodes");
        if (!episodes || !episodes->is_array() || episodes->empty() || episodes->size() > 2000)
            continue;
        std::string nom(coquille::rogner(texte_ou_vide(membre(*s, "name"))));
        SaisonGroupe saison;
        for (const Json* e : tries(episodes)) {
            auto sn = numero(membre(*e, "season_number"));
            auto en = numero(membre(*e, "episode_number"));
            if (sn && en)
                saison.episodes.emplace_back(*sn, *en);
        }
        const bool special = tmdb_groupe_special(nom);
        saison.numero = special ? 0 : compteur;
        if (!nom.empty() && !special) {
            auto reste = caracteres::minuscules(nom);
            while (!reste.empty() && (reste.back() == ' ' || reste.back() == '.' || (reste.back() >= '0' && reste.back() <= '9')))
                reste.pop_back();
            if (std::find(MOTS_SAISON.begin(), MOTS_SAISON.end(), reste) == MOTS_SAISON.end())
                saison.nom = std::string(coquille::premiers_caracteres(nom, 80));
        }
        r.saisons.push_back(std::move(saison));
        if (!special)
            ++compteur;
    }
    auto numerotees = std::count_if(r.saisons.begin(), r.saisons.end(), [](const SaisonGroupe& s) { return s.numero >= 1; });
    if (numerotees < 2)
        return std::nullopt;
    return r;
}

std::optional<std::string> tmdb_groupe_choisir(const Json& reponse)
{
    std::vector<const Json*> candidats;
    if (const Json* resultats = membre(reponse, "results"); resultats && resultats->is_array())
        for (const auto& c : *resultats) {
            const Json* n = membre(c, "group_count");
            const Json* id = membre(c, "id");
            if (n && n->is_number_integer() && n->get<std::int64_t>() >= 2 && id && id->is_string())
                candidats.push_back(&c);
        }
    auto nom = [](const Json* c) { return caracteres::minuscules(texte_ou_vide(membre(*c, "name"))); };
    const std::array<std::function<bool(const Json*)>, 3> regles = {
        [&](const Json* c) { auto n = nom(c); return n.find("tvdb") != std::string::npos && n.find("absolute") == std::string::npos; },
        [&](const Json* c) {
            auto n = nom(c);
            return n.find("season split") != std::string::npos || n.find("seasons split") != std::string::npos ||
                   n.find("split season") != std::string::npos;
        },
        [](const Json* c) { const Json* t = membre(*c, "type"); return t && t->is_number_integer() && t->get<std::int64_t>() == 6; },
    };
    for (const auto& regle : regles)
        for (const Json* c : candidats)
            if (regle(c))
                return membre(*c, "id")->get<std::string>();
    return std::nullopt;
}

void tmdb_ordres_saisons(PasseReseau& passe, const std::string& cle)
{
    const std::uint64_t maintenant = coquille::maintenant_ms();
    std::vector<std::uint64_t> a_lire;
    {
        auto etat = mediatheque_verrouiller(passe.contexte);
        if (etat->catalogue) {
            const auto& voulues = etat->catalogue->tmdb_series;
            const auto& au_jour = etat->catalogue->tmdb_a_completer;
            for (auto id : voulues) {
                auto it = etat->cache.enrichi.ordres.find(id);
                bool incomplet = std::find(au_jour.begin(), au_jour.end(), id) != au_jour.end();
                if (ordre_tmdb_a_relire(maintenant, it == etat->cache.enrichi.ordres.end() ? nullptr : &it->second, incomplet))
                    a_lire.push_back(id);
            }
        }
    }
    if (a_lire.empty())
        return;

    const std::atomic<bool>* arret = passe.contexte.arret.get();
    for (auto id : a_lire) {
        if (arret_demande(passe))
            break;
        OrdreTmdb ordre_lu;
        ordre_lu.le = coquille::maintenant_ms();
        const std::string serie = "/tv/" + std::to_string(id);
        auto details = tmdb_requete_attendre(cle, serie, {{"language", "fr-FR"}}, arret);
        if (auto* e = std::get_if<ErreurTmdb>(&details)) {
            echec(passe, *e, cle);
            break;
        }
        if (auto* j = std::get_if<Json>(&details))
            ordre_lu.comptes = tmdb_saisons_comptes(*j);
        auto groupes = tmdb_requete_attendre(cle, serie + "/episode_groups", {}, arret);
        if (auto* e = std::get_if<ErreurTmdb>(&groupes)) {
            echec(passe, *e, cle);
            break;
        }
        std::optional<std::string> choisi;
        if (auto* j = std::get_if<Json>(&groupes))
            choisi = tmdb_groupe_choisir(*j);
        if (choisi && id_groupe_valide(*choisi)) {
            auto groupe = tmdb_requete_attendre(cle, "/tv/episode_group/" + *choisi, {{"language", "fr-FR"}}, arret);
            if (auto* e = std::get_if<ErreurTmdb>(&groupe)) {
                echec(passe, *e, cle);
                break;
            }
            if (auto* j = std::get_if<Json>(&groupe))
                ordre_lu.groupe = tmdb_groupes_episodes_lire(*j);
        }
        auto etat = mediatheque_verrouiller(passe.contexte);
        etat->cache.enrichi.ordres[id] = std::move(ordre_lu);
    }
    reconstruire_et_enregistrer(passe);
}

} // namespace zizuze::mediatheque
