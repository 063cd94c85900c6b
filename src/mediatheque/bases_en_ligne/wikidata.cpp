#include "mediatheque/bases_en_ligne/wikidata.hpp"

#include "coquille/texte.hpp"
#include "internet/internet_json.hpp"
#include "mediatheque/noms/noms_titres.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <functional>
#include <cmath>
#include <mutex>
#include <thread>

#include <fmt/format.h>

namespace zizuze::mediatheque {

namespace {

using nlohmann::json;

constexpr std::string_view classes_films[] = {"Q11424",  "Q24862", "Q202866", "Q506240",    "Q229390",
                                              "Q20650540", "Q93204", "Q226730", "Q118189123", "Q17517379"};
constexpr std::string_view classes_series[] = {"Q5398426",   "Q581714",  "Q1259759", "Q526877",
                                               "Q117467246", "Q63952888", "Q21191270"};

std::atomic<std::int64_t> intervalle_ns{500'000'000};

// The member path's value when it is a text.
const json* chemin(const json& j, std::initializer_list<std::string_view> membres)
{
    const json* courant = &j;
    for (auto m : membres) {
        if (!courant->is_object())
            return nullptr;
        auto it = courant->find(m);
        if (it == courant->end())
            return nullptr;
        courant = &*it;
    }
    return courant;
}

std::optional<std::string> texte_de(const json* j)
{
    if (j && j->is_string())
        return j->get<std::string>();
    return std::nullopt;
}

const json* declarations(const json& entite, std::string_view propriete)
{
    const json* d = chemin(entite, {"claims", propriete});
    return d && d->is_array() ? d : nullptr;
}

const json* valeur_declaration(const json& declaration)
{
    return chemin(declaration, {"mainsnak", "datavalue", "value"});
}

bool deconseillee(const json& declaration)
{
    auto rang = texte_de(chemin(declaration, {"rank"}));
    return rang && *rang == "deprecated";
}

// "+1999-05-19T00:00:00Z" gives 1999; negative or short times give nothing.
std::optional<std::uint16_t> annee_temps(const json& declaration)
{
    const json* v = valeur_declaration(declaration);
    auto temps = v ? texte_de(chemin(*v, {"time"})) : std::nullopt;
    if (!temps)
        return std::nullopt;
    std::string_view t = *temps;
    while (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    if (t.size() < 4 || (t.size() > 4 && (static_cast<unsigned char>(t[4]) & 0xC0) == 0x80))
        return std::nullopt;
    std::uint16_t annee = 0;
    for (char c : t.substr(0, 4)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        annee = std::uint16_t(annee * 10 + (c - '0'));
    }
    return annee;
}

// A whole text read as a 64-bit float (like a strict parser: nothing left over).
std::optional<double> lire_flottant(std::string_view t)
{
    if (t.empty())
        return std::nullopt;
    double v = 0;
    auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || fin != t.data() + t.size())
        return std::nullopt;
    return v;
}

std::optional<double> ordinal(const json& declaration)
{
    const json* qualificatifs = chemin(declaration, {"qualifiers", "P1545"});
    if (!qualificatifs || !qualificatifs->is_array())
        return std::nullopt;
    for (const auto& q : *qualificatifs) {
        auto t = texte_de(chemin(q, {"datavalue", "value"}));
        if (!t)
            continue;
        std::replace(t->begin(), t->end(), ',', '.');
        auto v = lire_flottant(*t);
        if (v && std::isfinite(*v))
            return v;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> duree_minutes(const json& entite)
{
    const json* d = declarations(entite, "P2047");
    if (!d || d->empty())
        return std::nullopt;
    const json* v = valeur_declaration((*d)[0]);
    auto quantite = v ? texte_de(chemin(*v, {"amount"})) : std::nullopt;
    if (!quantite)
        return std::nullopt;
    std::string_view q = *quantite;
    while (!q.empty() && q.front() == '+')
        q.remove_prefix(1);
    auto nombre = lire_flottant(q);
    if (!nombre)
        return std::nullopt;
    double minutes = *nombre;
    auto unite = texte_de(chemin(*v, {"unit"}));
    if (unite && unite->size() > 5) {
        std::string_view fin = std::string_view(*unite).substr(unite->size() - 6);
        if (fin == "Q11574")
            minutes /= 60;
        else if (fin == "Q25235")
            minutes *= 60;
    }
    if (!(minutes > 0))
        return std::nullopt;
    double arrondi = std::round(minutes);
    if (arrondi >= 4294967295.0)
        return std::uint32_t(4294967295u);
    return std::uint32_t(arrondi);
}

std::string ids_joints(const std::vector<std::string>& ids)
{
    std::string s;
    for (const auto& id : ids) {
        if (!s.empty())
            s += '|';
        s += coquille::encoder_url(id);
    }
    return s;
}

std::size_t caracteres(std::string_view t)
{
    std::size_t n = 0;
    for (unsigned char c : t)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

void ajouter_nouveau(std::vector<std::string>& ids, std::string id)
{
    if (wikidata_id_valide(id) && std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(std::move(id));
}

} // namespace

bool wikidata_id_valide(std::string_view id)
{
    return id.size() >= 2 && id.size() <= 20 && id[0] == 'Q'
        && std::all_of(id.begin() + 1, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void wikidata_essai_intervalle(std::chrono::nanoseconds intervalle)
{
    intervalle_ns = intervalle.count();
}

void wikidata_attendre()
{
    using horloge = std::chrono::steady_clock;
    static std::mutex verrou;
    static std::optional<horloge::time_point> precedent;
    // The lock is held while sleeping, so that callers leave one by one.
    std::lock_guard garde(verrou);
    auto intervalle = std::chrono::nanoseconds(intervalle_ns.load());
    if (precedent) {
        auto ecoule = horloge::now() - *precedent;
        if (ecoule < intervalle)
            std::this_thread::sleep_for(intervalle - ecoule);
    }
    precedent = horloge::now();
}

std::expected<json, std::string> wikidata_api(std::string_view parametres)
{
    wikidata_attendre();
    return internet::internet_get_json(fmt::format("{}?format=json&{}", wikidata_adresse_api, parametres));
}

// ---- Request forms -------------------------------------------------------------------------

std::string wikidata_parametres_candidats(const std::vector<std::string>& ids, std::string_view langue)
{
    auto l = coquille::encoder_url(langue);
    return fmt::format("action=wbgetentities&props=labels|aliases|descriptions|claims|sitelinks&languages={}|en|mul"
                       "&sitefilter={}wiki|enwiki&ids={}",
                       l, l, ids_joints(ids));
}

std::string wikidata_parametres_recherche(std::string_view texte, unsigned limite)
{
    return fmt::format("action=query&list=search&srlimit={}&srprop=&srsearch={}", limite, coquille::encoder_url(texte));
}

std::string wikidata_parametres_noms(std::string_view texte, std::string_view langue, unsigned limite)
{
    auto l = coquille::encoder_url(langue);
    return fmt::format("action=wbsearchentities&type=item&limit={}&language={}&uselang={}&search={}", limite, l, l,
                       coquille::encoder_url(texte));
}

std::string wikidata_parametres_imdb(std::string_view imdb)
{
    return fmt::format("action=query&list=search&srlimit=1&srsearch=haswbstatement:P345={}", coquille::encoder_url(imdb));
}

std::string wikidata_parametres_libelles(const std::vector<std::string>& ids, std::string_view langue)
{
    return fmt::format("action=wbgetentities&props=labels&languages={}|en|mul&ids={}", coquille::encoder_url(langue),
                       ids_joints(ids));
}

std::string wikidata_parametres_libelles_revendications(const std::vector<std::string>& ids, std::string_view langue)
{
    return fmt::format("action=wbgetentities&props=labels|claims&languages={}|en|mul&ids={}",
                       coquille::encoder_url(langue), ids_joints(ids));
}

std::string wikidata_parametres_revendications(const std::vector<std::string>& ids)
{
    return fmt::format("action=wbgetentities&props=claims&ids={}", ids_joints(ids));
}

std::string wikidata_parametres_sagas(std::string_view texte)
{
    return fmt::format("action=query&list=search&srlimit=50&srprop=&srnamespace=0&srsearch={}", coquille::encoder_url(texte));
}

// ---- Entity readers ------------------------------------------------------------------------

std::vector<std::string> wikidata_ids_propriete(const json& entite, std::string_view propriete)
{
    std::vector<std::string> ids;
    if (const json* d = declarations(entite, propriete)) {
        for (const auto& declaration : *d) {
            if (deconseillee(declaration))
                continue;
            const json* v = valeur_declaration(declaration);
            auto id = v ? texte_de(chemin(*v, {"id"})) : std::nullopt;
            if (id && wikidata_id_valide(*id))
                ids.push_back(std::move(*id));
        }
    }
    return ids;
}

std::vector<SerieDuFilm> wikidata_series_du_film(const json& entite)
{
    std::vector<SerieDuFilm> series;
    if (const json* d = declarations(entite, "P179")) {
        for (const auto& declaration : *d) {
            if (deconseillee(declaration))
                continue;
            const json* v = valeur_declaration(declaration);
            auto id = v ? texte_de(chemin(*v, {"id"})) : std::nullopt;
            if (id && wikidata_id_valide(*id))
                series.push_back({std::move(*id), ordinal(declaration)});
        }
    }
    for (auto& id : wikidata_ids_propriete(entite, "P8345"))
        if (std::none_of(series.begin(), series.end(), [&](const SerieDuFilm& s) { return s.id == id; }))
            series.push_back({std::move(id), std::nullopt});
    if (series.size() > 8)
        series.resize(8);
    return series;
}

std::vector<std::string> wikidata_voisins(const json& entite)
{
    auto ids = wikidata_ids_propriete(entite, "P155");
    auto suivants = wikidata_ids_propriete(entite, "P156");
    ids.insert(ids.end(), suivants.begin(), suivants.end());
    if (ids.size() > 8)
        ids.resize(8);
    return ids;
}

std::optional<std::uint16_t> wikidata_annee(const json& entite, std::string_view propriete)
{
    std::optional<std::uint16_t> annee;
    if (const json* d = declarations(entite, propriete))
        for (const auto& declaration : *d)
            if (auto a = annee_temps(declaration); a && (!annee || *a < *annee))
                annee = a;
    return annee;
}

std::optional<std::string> wikidata_libelle(const json& entite, std::string_view langue)
{
    for (std::string_view l : {langue, std::string_view("en"), std::string_view("mul")})
        if (auto t = texte_de(chemin(entite, {"labels", l, "value"})))
            return t;
    return std::nullopt;
}

std::optional<CandidatWikidata> wikidata_candidat(const json& entite, std::string_view langue)
{
    auto classes = wikidata_ids_propriete(entite, "P31");
    auto dans = [&](const auto& table) {
        return std::any_of(classes.begin(), classes.end(), [&](const std::string& c) {
            return std::find(std::begin(table), std::end(table), c) != std::end(table);
        });
    };
    bool film = dans(classes_films);
    bool serie = dans(classes_series);
    if (!film && !serie)
        return std::nullopt;

    CandidatWikidata c;
    auto titre = wikidata_libelle(entite, langue);
    if (!titre)
        return std::nullopt;
    c.titre = std::move(*titre);
    if (const json* d = declarations(entite, "P1476"); d && !d->empty()) {
        const json* v = valeur_declaration((*d)[0]);
        auto original = v ? texte_de(chemin(*v, {"text"})) : std::nullopt;
        if (original && *original != c.titre)
            c.titre_original = std::move(original);
    }
    auto id = texte_de(chemin(entite, {"id"}));
    if (!id || !wikidata_id_valide(*id))
        return std::nullopt;
    c.wikidata = std::move(*id);
    c.annee = wikidata_annee(entite, "P577");
    if (!c.annee)
        c.annee = wikidata_annee(entite, "P580");
    c.duree_min = duree_minutes(entite);
    c.description = texte_de(chemin(entite, {"descriptions", langue, "value"}));
    if (!c.description)
        c.description = texte_de(chemin(entite, {"descriptions", "en", "value"}));
    for (std::string_view l : {langue, std::string_view("en"), std::string_view("mul")}) {
        if (auto t = texte_de(chemin(entite, {"labels", l, "value"})))
            c.noms.push_back(std::move(*t));
        if (const json* alias = chemin(entite, {"aliases", l}); alias && alias->is_array())
            for (const auto& a : *alias)
                if (auto t = texte_de(chemin(a, {"value"})))
                    c.noms.push_back(std::move(*t));
    }
    std::sort(c.noms.begin(), c.noms.end());
    c.noms.erase(std::unique(c.noms.begin(), c.noms.end()), c.noms.end());
    if (c.noms.size() > 24)
        c.noms.resize(24);
    if (const json* d = declarations(entite, "P577"))
        for (const auto& declaration : *d)
            if (auto a = annee_temps(declaration))
                c.annees.push_back(*a);
    std::sort(c.annees.begin(), c.annees.end());
    c.annees.erase(std::unique(c.annees.begin(), c.annees.end()), c.annees.end());
    c.serie = serie && !film;
    return c;
}

// ---- Searches ------------------------------------------------------------------------------

std::expected<std::vector<std::string>, std::string> wikidata_rechercher_entites(std::string_view texte, std::string_view langue,
                                                                                 unsigned limite)
{
    auto reponse = wikidata_api(wikidata_parametres_noms(texte, langue, limite));
    if (!reponse)
        return std::unexpected(reponse.error());
    std::vector<std::string> ids;
    if (const json* resultats = chemin(*reponse, {"search"}); resultats && resultats->is_array())
        for (const auto& r : *resultats)
            if (auto id = texte_de(chemin(r, {"id"})); id && wikidata_id_valide(*id))
                ids.push_back(std::move(*id));
    return ids;
}

std::expected<std::vector<CandidatEtEntite>, std::string> wikidata_entites_lire(const std::vector<std::string>& ids,
                                                                                std::string_view langue, std::size_t maximum)
{
    std::vector<CandidatEtEntite> resultat;
    if (ids.empty())
        return resultat;
    auto reponse = wikidata_api(wikidata_parametres_candidats(ids, langue));
    if (!reponse)
        return std::unexpected(reponse.error());
    const json* entites = chemin(*reponse, {"entities"});
    for (const auto& id : ids) {
        if (resultat.size() >= maximum)
            break;
        const json* entite = entites ? chemin(*entites, {id}) : nullptr;
        if (!entite || !entite->is_object())
            continue;
        if (auto c = wikidata_candidat(*entite, langue))
            resultat.emplace_back(std::move(*c), *entite);
    }
    return resultat;
}

std::expected<std::vector<CandidatEtEntite>, std::string> wikidata_chercher(std::string_view texte,
                                                                            std::optional<std::uint16_t> annee,
                                                                            std::string_view langue)
{
    std::string_view propre = coquille::rogner(texte);
    if (propre.empty())
        return std::vector<CandidatEtEntite>{};
    struct Requete {
        std::optional<std::string_view> classe;
        std::optional<std::uint16_t> annee;
        unsigned limite;
    };
    std::vector<Requete> requetes;
    if (caracteres(noms_normaliser(texte)) >= 5)
        requetes = {{"Q11424", std::nullopt, 10}, {"Q5398426", std::nullopt, 10}, {std::nullopt, std::nullopt, 8}};
    else
        requetes = {{"Q11424", annee, 10},
                    {"Q5398426", std::nullopt, 10},
                    {"Q1259759", std::nullopt, 10},
                    {std::nullopt, std::nullopt, 8}};

    std::vector<std::string> ids;
    for (const auto& r : requetes) {
        std::string recherche(propre);
        if (r.annee)
            recherche += fmt::format(" {}", *r.annee);
        if (r.classe)
            recherche += fmt::format(" haswbstatement:P31={}", *r.classe);
        auto reponse = wikidata_api(wikidata_parametres_recherche(recherche, r.limite));
        if (!reponse)
            return std::unexpected(reponse.error());
        if (const json* resultats = chemin(*reponse, {"query", "search"}); resultats && resultats->is_array())
            for (const auto& e : *resultats)
                if (auto titre = texte_de(chemin(e, {"title"})))
                    ajouter_nouveau(ids, std::move(*titre));
    }
    auto noms = wikidata_rechercher_entites(propre, langue, 10);
    if (!noms)
        return std::unexpected(noms.error());
    for (auto& id : *noms)
        ajouter_nouveau(ids, std::move(id));
    if (langue != "en") {
        auto anglais = wikidata_rechercher_entites(propre, "en", 6);
        if (!anglais)
            return std::unexpected(anglais.error());
        for (auto& id : *anglais)
            ajouter_nouveau(ids, std::move(id));
    }
    if (ids.size() > 45)
        ids.resize(45);
    return wikidata_entites_lire(ids, langue, 30);
}

// ---- SPARQL --------------------------------------------------------------------------------

namespace {

std::vector<std::string> par_lots(const std::vector<std::string>& ids, const std::function<std::string(const std::string&)>& forme)
{
    std::vector<std::string> valides;
    for (const auto& id : ids)
        if (wikidata_id_valide(id))
            valides.push_back(id);
    std::vector<std::string> requetes;
    for (std::size_t debut = 0; debut < valides.size(); debut += 80) {
        std::string liste;
        for (std::size_t i = debut; i < std::min(valides.size(), debut + 80); ++i) {
            if (!liste.empty())
                liste += ' ';
            liste += "wd:" + valides[i];
        }
        requetes.push_back(forme(liste));
    }
    return requetes;
}

} // namespace

std::vector<std::string> wikidata_sparql_requetes(const std::vector<std::string>& ids, std::string_view propriete)
{
    // The property goes into the query text: only "P" and digits.
    bool valide = propriete.size() >= 2 && propriete[0] == 'P'
        && std::all_of(propriete.begin() + 1, propriete.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!valide)
        return {};
    std::string p(propriete);
    return par_lots(ids, [&](const std::string& liste) {
        return fmt::format("SELECT ?i ?t WHERE {{ VALUES ?i {{ {} }} ?i wdt:{} ?t }}", liste, p);
    });
}

std::vector<std::string> wikidata_sparql_requetes_affiches(const std::vector<std::string>& ids)
{
    return par_lots(ids, [](const std::string& liste) {
        return fmt::format("SELECT ?i ?p WHERE {{ VALUES ?i {{ {} }} ?i wdt:P3383 ?p }}", liste);
    });
}

std::string wikidata_sparql_adresse(std::string_view requete)
{
    return fmt::format("{}?format=json&query={}", wikidata_adresse_sparql, coquille::encoder_url(requete));
}

std::vector<std::pair<std::string, std::string>> wikidata_sparql_lire(const json& reponse, std::string_view variable)
{
    std::vector<std::pair<std::string, std::string>> paires;
    const json* liaisons = chemin(reponse, {"results", "bindings"});
    if (!liaisons || !liaisons->is_array())
        return paires;
    for (const auto& l : *liaisons) {
        auto i = texte_de(chemin(l, {"i", "value"}));
        auto v = texte_de(chemin(l, {variable, "value"}));
        if (!i || !v)
            continue;
        std::string id = i->substr(i->rfind('/') == std::string::npos ? 0 : i->rfind('/') + 1);
        if (wikidata_id_valide(id))
            paires.emplace_back(std::move(id), std::move(*v));
    }
    return paires;
}

} // namespace zizuze::mediatheque
