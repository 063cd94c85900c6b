#include "mediatheque/routes_lan/vue_catalogue.hpp"

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "ecrans/http/listes_catalogue.hpp"
#include "ecrans/http/reponse.hpp"
#include "mediatheque/enregistrements/etat.hpp"
#include "mediatheque/routes_lan/contexte_ecrans.hpp"

namespace zizuze::mediatheque {

using Json = nlohmann::json;

namespace {

bool vrai(const Json& objet, const char* cle)
{
    const auto it = objet.find(cle);
    return it != objet.end() && it->is_boolean() && it->get<bool>();
}

// Every key a later step looks into exists, null when it was missing.
Json& membre(Json& objet, const char* cle)
{
    return objet[cle]; // inserts null when missing
}

bool tableau_non_vide(const Json& objet, const char* cle)
{
    const auto it = objet.find(cle);
    return it != objet.end() && it->is_array() && !it->empty();
}

struct Filtre {
    const ecrans::Enfant& profil;
    bool automatique;
    bool montre(const Json& e) const { return filtre_enfant(e, profil.age, profil.ids, automatique); }
    void garder(Json& liste) const
    {
        if (!liste.is_array())
            return;
        Json gardes = Json::array();
        for (auto& e : liste)
            if (montre(e))
                gardes.push_back(std::move(e));
        liste = std::move(gardes);
    }
};

void retirer_si(Json& liste, const std::function<bool(Json&)>& retirer)
{
    if (!liste.is_array())
        return;
    Json restent = Json::array();
    for (auto& e : liste)
        if (!retirer(e))
            restent.push_back(std::move(e));
    liste = std::move(restent);
}

} // namespace

bool filtre_enfant(const Json& e, std::uint8_t age, const std::vector<std::string>& ids, bool automatique)
{
    if (!e.is_object())
        return false;
    if (const auto p = e.find("pourEnfants"); p != e.end() && p->is_boolean())
        return p->get<bool>();
    if (const auto id = e.find("id"); id != e.end() && id->is_string()) {
        const auto& texte = id->get_ref<const std::string&>();
        if (std::find(ids.begin(), ids.end(), texte) != ids.end())
            return true;
    }
    if (vrai(e, "dossierEnfants"))
        return true;
    if (vrai(e, "famille"))
        return false;
    std::optional<std::uint64_t> note;
    const auto c = e.find("classification");
    if (c != e.end()) {
        if (c->is_number_unsigned())
            note = c->get<std::uint64_t>();
        else if (c->is_number_integer() && c->get<std::int64_t>() >= 0)
            note = static_cast<std::uint64_t>(c->get<std::int64_t>());
    }
    const bool spectacle = vrai(e, "spectacle");
    if (automatique) {
        if ((vrai(e, "jeunesse") && (c == e.end() || c->is_null())) || note == 0u)
            return true;
        if (spectacle)
            return note == 0u;
    } else if (spectacle) {
        return false;
    }
    return note && *note <= age;
}

Json garder_ids_permis(const Json& valeur, const std::unordered_set<std::string>& permis)
{
    Json r = Json::array();
    if (!valeur.is_array())
        return r;
    for (const auto& e : valeur)
        if (e.is_string() && permis.contains(e.get_ref<const std::string&>()))
            r.push_back(e);
    return r;
}

std::shared_ptr<const VueCatalogue> vue_catalogue_faire(std::shared_ptr<const std::string> instantane,
                                                        const ecrans::Enfant& profil)
{
    auto vue = std::make_shared<VueCatalogue>();
    vue->instantane = instantane;
    vue->profil = profil;
    auto& permis = vue->permis;

    Json cat = instantane ? Json::parse(*instantane, nullptr, false) : Json();
    if (cat.is_discarded() || !cat.is_object())
        cat = Json::object();
    bool automatique = true;
    if (const auto en = cat.find("enfants"); en != cat.end() && en->is_object())
        if (const auto a = en->find("auto"); a != en->end() && a->is_boolean())
            automatique = a->get<bool>();
    const Filtre filtre{profil, automatique};

    Json& films = membre(cat, "films");
    filtre.garder(films);
    ecrans::ids_et_versions(permis, films);

    Json& series = membre(cat, "series");
    retirer_si(series, [&](Json& serie) {
        if (!serie.is_object())
            return true;
        retirer_si(membre(serie, "saisons"), [&](Json& saison) {
            if (!saison.is_object())
                return true;
            Json& episodes = membre(saison, "episodes");
            filtre.garder(episodes);
            ecrans::ids_et_versions(permis, episodes);
            return !tableau_non_vide(saison, "episodes");
        });
        return !tableau_non_vide(serie, "saisons");
    });
    if (series.is_array())
        for (const auto& serie : series)
            if (const auto id = serie.find("id"); id != serie.end() && id->is_string())
                permis.insert(id->get<std::string>());

    retirer_si(membre(cat, "souvenirs"), [&](Json& groupe) {
        if (!groupe.is_object())
            return true;
        Json& videos = membre(groupe, "videos");
        filtre.garder(videos);
        if (videos.is_array())
            for (const auto& v : videos)
                if (const auto id = v.find("id"); id != v.end() && id->is_string())
                    permis.insert(id->get<std::string>());
        return !tableau_non_vide(groupe, "videos");
    });

    retirer_si(membre(cat, "sagas"), [&](Json& saga) {
        if (!saga.is_object())
            return true;
        saga["films"] = garder_ids_permis(saga.value("films", Json()), permis);
        if (const auto chrono = saga.find("chrono"); chrono != saga.end() && !chrono->is_null())
            *chrono = garder_ids_permis(*chrono, permis);
        Json& quand = membre(saga, "quand");
        if (quand.is_object())
            for (auto it = quand.begin(); it != quand.end();)
                it = permis.contains(it.key()) ? std::next(it) : quand.erase(it);
        saga["manquants"] = Json::array();
        saga["total"] = nullptr;
        return !tableau_non_vide(saga, "films");
    });

    cat["aVerifier"] = Json::array();
    cat["profilEnfant"] = true;
    vue->corps = ecrans::json_compact(cat);
    return vue;
}

std::shared_ptr<const VueCatalogue> vue_catalogue_enfant(ServiceLan& contexte,
                                                         std::shared_ptr<const std::string> instantane,
                                                         const ecrans::Enfant& profil)
{
    // Held while a view is made, so that two requests of one child never make it twice.
    auto cache = contexte.vues_catalogue.reprendre([] {});
    for (const auto& v : *cache)
        if (v->instantane == instantane && v->profil == profil)
            return v;
    auto vue = vue_catalogue_faire(instantane, profil);
    std::erase_if(*cache, [&](const auto& v) { return v->instantane != instantane; });
    cache->push_back(vue);
    if (cache->size() > VUES_CATALOGUE_MAX)
        cache->erase(cache->begin());
    return vue;
}

std::shared_ptr<const std::string> instantane_courant(ecrans::ContexteServeur& contexte)
{
    if (auto* s = service_lan(contexte); s && s->mediatheque)
        return mediatheque::catalogue_poignee(*s->mediatheque);
    static const auto vide = std::make_shared<const std::string>();
    return vide;
}

bool media_permis(ecrans::ContexteServeur& contexte, const ecrans::Profil& profil, std::string_view nom)
{
    const auto* enfant = std::get_if<ecrans::Enfant>(&profil);
    if (!enfant)
        return true;
    // A context made by hand has no part of the library: its views are made each time.
    auto* service = service_lan(contexte);
    ServiceLan sans_service;
    const auto vue = vue_catalogue_enfant(service ? *service : sans_service, instantane_courant(contexte), *enfant);
    const auto id = nom.substr(0, nom.find('.'));
    return vue->permis.contains(std::string(id));
}

} // namespace zizuze::mediatheque
