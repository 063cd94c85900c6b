#include "mediatheque/passes/enrichissement_passe.hpp"

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "internet/internet_json.hpp"
#include "mediatheque/enregistrements/cache/cache_enrichi.hpp"
#include "mediatheque/enrichi/enrichi_fiche.hpp"
#include "mediatheque/enrichi/enrichi_textes.hpp"
#include "mediatheque/bases_en_ligne/wikidata.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/passes/affiches_libres.hpp"
#include "caracteres/unicode.hpp"

#include "mediatheque/passes/membres_json.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

namespace zizuze::mediatheque {

namespace {

using Json = nlohmann::json;
using namespace reponse;

constexpr std::size_t IDS_PAR_REQUETE = 50;
constexpr std::size_t INTRIGUES_ENTRE_RECONSTRUCTIONS = 10;
constexpr std::size_t MINIMUM_CARACTERES = 80;
constexpr std::size_t ECART_CROCHETS = 40;
constexpr std::size_t LIMITE_COMPLET = 6000;

constexpr std::array<std::string_view, 16> TITRES_INTRIGUE = {
    "synopsis", "resume", "intrigue", "histoire", "scenario", "trame", "plot", "premise",
    "story", "summary", "sinopsis", "argumento", "trama", "handlung", "inhalt", "storyline"};
constexpr std::array<std::string_view, 7> DEBUTS_INTRIGUE = {"synopsis", "resume", "intrigue", "plot",
                                                             "sinopsis", "trama", "handlung"};

bool titre_section(std::string_view ligne)
{
    if (ligne.size() < 2 || !ligne.starts_with("==") || !ligne.ends_with("=="))
        return false;
    return !(ligne.size() > 2 && ligne.starts_with("==="));
}

bool ouvre_intrigue(std::string_view titre)
{
    while (!titre.empty() && titre.front() == '=')
        titre.remove_prefix(1);
    while (!titre.empty() && titre.back() == '=')
        titre.remove_suffix(1);
    auto t = coquille::texte_sans_accents(caracteres::minuscules(coquille::rogner(titre)));
    if (std::find(TITRES_INTRIGUE.begin(), TITRES_INTRIGUE.end(), t) != TITRES_INTRIGUE.end())
        return true;
    for (auto debut : DEBUTS_INTRIGUE)
        if (t.size() > debut.size() && t.starts_with(debut) && (t[debut.size()] == ' ' || t[debut.size()] == ':'))
            return true;
    return false;
}

std::string sans_notes(std::string_view ligne)
{
    std::string r;
    std::size_t i = 0;
    while (i < ligne.size()) {
        auto ouvre = ligne.find('[', i);
        if (ouvre == std::string_view::npos) {
            r.append(ligne.substr(i));
            break;
        }
        r.append(ligne.substr(i, ouvre - i));
        auto ferme = ligne.find(']', ouvre);
        if (ferme != std::string_view::npos && ferme - ouvre <= ECART_CROCHETS) {
            while (!r.empty() && r.back() == ' ')
                r.pop_back();
            i = ferme + 1;
        } else {
            r += '[';
            i = ouvre + 1;
        }
    }
    return r;
}

bool ligne_gardee(const std::string& ligne)
{
    if (caracteres::nb_caracteres(ligne) >= MINIMUM_CARACTERES)
        return true;
    for (std::string_view fin : {".", "!", "?", "\u2026", "\u00BB", "\"", ")", ":"})
        if (ligne.ends_with(fin))
            return true;
    return false;
}

struct Travail {
    std::vector<std::string> textes;
    std::vector<std::string> affiches;
};

void ajouter_une_fois(std::vector<std::string>& liste, const std::string& id)
{
    if (std::find(liste.begin(), liste.end(), id) == liste.end())
        liste.push_back(id);
}

Travail selectionner(const EtatMediatheque& etat, const std::vector<std::string>& langues, std::uint64_t maintenant)
{
    Travail t;
    if (!etat.catalogue)
        return t;
    const auto& enrichi = etat.cache.enrichi;
    for (auto tableau : {"films", "series"}) {
        const Json* entrees = chemin(etat.catalogue->document, {tableau});
        if (!entrees || !entrees->is_array())
            continue;
        for (const auto& e : *entrees) {
            const Json* w = chemin(e, {"wikidata"});
            if (!w || !w->is_string() || !wikidata_id_court(w->get<std::string>()))
                continue;
            const std::string id = w->get<std::string>();
            if (e.value("famille", Json()) == Json(true))
                continue;
            const Json* source = chemin(e, {"sourceResume"});
            bool resume_ailleurs = source && source->is_string() &&
                                   (*source == "importe" || *source == "tmdb" || *source == "nfo");
            if (!resume_ailleurs && e.value("resumeIntrigue", Json()) != Json(true)) {
                if (intrigue_a_chercher(maintenant, enrichi_candidat(enrichi.intrigues, id, langues)))
                    ajouter_une_fois(t.textes, id);
            }
            if (e.value("sourceAffiche", Json()) == Json("maison")) {
                auto it = enrichi.affiches.find(id);
                if (affiche_libre_a_chercher(maintenant, it == enrichi.affiches.end() ? nullptr : &it->second))
                    ajouter_une_fois(t.affiches, id);
            }
        }
    }
    return t;
}

std::string hote_wikipedia(const std::string& langue)
{
    return langue + ".wikipedia.org";
}

// Article titles per id and language, or the failure of a sitelinks request.
std::expected<std::map<std::string, std::map<std::string, std::string>>, std::string>
titres_articles(const std::vector<std::string>& ids, const std::vector<std::string>& langues)
{
    std::string sites;
    for (const auto& l : langues)
        sites += (sites.empty() ? "" : "|") + l + "wiki";
    std::map<std::string, std::map<std::string, std::string>> titres;
    for (const auto& lot : par_lots(ids, IDS_PAR_REQUETE)) {
        std::string joints;
        for (const auto& id : lot)
            joints += (joints.empty() ? "" : "|") + id;
        enrichi_attendre();
        auto reponse = internet::internet_get_json(std::string(wikidata_adresse_api) +
                                         "?format=json&action=wbgetentities&props=sitelinks&ids=" +
                                         coquille::encoder_url(joints) + "&sitefilter=" + coquille::encoder_url(sites));
        if (!reponse)
            return std::unexpected(reponse.error());
        for (const auto& id : lot)
            for (const auto& l : langues)
                if (const Json* t = chemin(*reponse, {"entities", id, "sitelinks", l + "wiki", "title"}); t && t->is_string())
                    titres[id][l] = t->get<std::string>();
    }
    return titres;
}

std::optional<Intrigue> lire_intrigue(const std::string& titre, const std::string& langue)
{
    enrichi_attendre();
    auto reponse = internet::internet_get_json("https://" + hote_wikipedia(langue) +
                                     "/w/api.php?format=json&formatversion=2&action=query&prop=extracts&explaintext=1"
                                     "&exsectionformat=wiki&redirects=1&titles=" +
                                     coquille::encoder_url(titre));
    if (!reponse) {
        std::fprintf(stderr, "médiathèque : article Wikipédia indisponible : %s\n", reponse.error().c_str());
        return std::nullopt;
    }
    std::string article;
    if (const Json* pages = chemin(*reponse, {"query", "pages"}); pages && pages->is_array() && !pages->empty())
        if (const Json* e = chemin((*pages)[0], {"extract"}); e && e->is_string())
            article = e->get<std::string>();
    auto intrigue = intrigue_extraire(article);
    if (intrigue.empty())
        return std::nullopt;
    Intrigue i;
    i.complet = texte_tronquer_phrase(intrigue, LIMITE_COMPLET);
    i.court = resume_court(*i.complet);
    std::string page = titre;
    std::replace(page.begin(), page.end(), ' ', '_');
    i.lien = "https://" + hote_wikipedia(langue) + "/wiki/" + coquille::encoder_url(page);
    i.langue = langue;
    i.version = 1;
    i.le = coquille::maintenant_ms();
    return i;
}

void etape_intrigues(PasseReseau& passe, const std::vector<std::string>& ids, const std::vector<std::string>& langues)
{
    auto titres = titres_articles(ids, langues);
    if (!titres) {
        std::fprintf(stderr, "médiathèque : articles Wikipédia introuvables : %s\n", titres.error().c_str());
        return;
    }
    std::size_t rang = 0;
    for (const auto& id : ids) {
        if (arret_demande(passe))
            return;
        std::optional<Intrigue> trouvee;
        if (auto it = titres->find(id); it != titres->end())
            for (const auto& l : langues)
                if (auto t = it->second.find(l); t != it->second.end())
                    if ((trouvee = lire_intrigue(t->second, l)))
                        break;
        {
            auto etat = mediatheque_verrouiller(passe.contexte);
            auto& intrigues = etat->cache.enrichi.intrigues;
            if (trouvee) {
                intrigues[id + ":" + *trouvee->langue] = std::move(*trouvee);
            } else {
                Intrigue absente;
                absente.version = 1;
                absente.le = coquille::maintenant_ms();
                for (const auto& l : langues)
                    intrigues[id + ":" + l] = absente;
            }
        }
        if (++rang % INTRIGUES_ENTRE_RECONSTRUCTIONS == 0)
            reconstruire_et_enregistrer(passe);
    }
}

} // namespace

std::string intrigue_extraire(std::string_view article)
{
    std::vector<std::string> gardees;
    bool dedans = false;
    std::size_t debut = 0;
    while (debut <= article.size()) {
        auto fin = article.find('\n', debut);
        auto ligne = coquille::rogner(article.substr(debut, fin == std::string_view::npos ? std::string_view::npos : fin - debut));
        debut = fin == std::string_view::npos ? article.size() + 1 : fin + 1;
        if (titre_section(ligne)) {
            if (dedans)
                break;
            dedans = ouvre_intrigue(ligne);
            continue;
        }
        if (!dedans || ligne.empty() || ligne.starts_with("="))
            continue;
        auto propre = caracteres::reduire_blancs(sans_notes(ligne));
        if (ligne_gardee(propre))
            gardees.push_back(std::move(propre));
    }
    std::string texte;
    for (const auto& l : gardees)
        texte += (texte.empty() ? "" : "\n") + l;
    if (caracteres::nb_caracteres(texte) < MINIMUM_CARACTERES)
        return {};
    return texte;
}

void enrichi_completer(PasseReseau& passe)
{
    const auto langues = langues_libelles();
    const std::uint64_t maintenant = coquille::maintenant_ms();
    Travail travail;
    {
        auto etat = mediatheque_verrouiller(passe.contexte);
        travail = selectionner(*etat, langues, maintenant);
    }
    if (travail.textes.empty() && travail.affiches.empty())
        return;
    {
        auto etat = mediatheque_verrouiller(passe.contexte);
        etat->etape = "affiches";
    }
    if (!travail.textes.empty()) {
        etape_intrigues(passe, travail.textes, langues);
        reconstruire_et_enregistrer(passe);
    }
    if (!travail.affiches.empty() && !arret_demande(passe) && passe.contexte.dossier) {
        enrichi_affiches_libres(passe, travail.affiches, *passe.contexte.dossier / "mediatheque" / "affiches-libres");
        reconstruire_et_enregistrer(passe);
    }
}

} // namespace zizuze::mediatheque
