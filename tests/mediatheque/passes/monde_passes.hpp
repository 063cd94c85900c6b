// The fake Wikidata, Wikipedia, Commons and TMDB of the pass tests (one server for the whole
// test program), and a library context whose catalogue document the test writes itself.
#pragma once

#include "faux/faux.hpp"
#include "mediatheque/enrichi/enrichi_textes.hpp"
#include "internet/internet_essai.hpp"
#include "mediatheque/bases_en_ligne/wikidata.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/passes/passe_commune.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <string>

namespace zizuze::mediatheque::essai {

using Json = nlohmann::json;

struct Monde {
    zizuze::test::AutoriteEssai autorite;
    std::unique_ptr<zizuze::test::ServeurFaux> serveur;
    Monde()
    {
        ::setenv("SSL_CERT_FILE", autorite.certificat().c_str(), 1);
        serveur = std::make_unique<zizuze::test::ServeurFaux>(autorite.emettre(zizuze::test::noms_services_faux()));
        for (const auto& nom : zizuze::test::noms_services_faux())
            internet::internet_essai_connecter_vers(nom, serveur->port());
        wikidata_essai_intervalle(std::chrono::nanoseconds(0));
        enrichi_essai_intervalle(std::chrono::nanoseconds(0));
        ::setenv("LANG", "fr_FR.UTF-8", 1);
        ::unsetenv("LANGUAGE");
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
    }
};

inline Monde& monde()
{
    static Monde m;
    return m;
}

// The scenario, with the journal emptied.
inline void scenario(const Json& s)
{
    monde().serveur->scenario(s);
    monde().serveur->vider_journal();
}

inline std::size_t requetes()
{
    return monde().serveur->journal().size();
}

// A context in the data folder `dossier` whose catalogue is `document` (films, series).
inline std::unique_ptr<ContexteMediatheque> contexte_avec(const std::filesystem::path& dossier, const Json& document,
                                                          std::vector<std::string> wikidata_films = {})
{
    auto c = std::make_unique<ContexteMediatheque>(dossier);
    auto etat = mediatheque_verrouiller(*c);
    etat->charge = true;
    auto catalogue = std::make_shared<CatalogueConstruit>();
    catalogue->document = document;
    catalogue->wikidata_films = std::move(wikidata_films);
    etat->catalogue = std::move(catalogue);
    return c;
}

// A Wikidata statement pointing at an item, with optional qualifiers.
inline Json declaration(const std::string& id, Json qualificatifs = nullptr)
{
    Json d = {{"rank", "normal"}, {"mainsnak", {{"datavalue", {{"value", {{"id", id}}}}}}}};
    if (!qualificatifs.is_null())
        d["qualifiers"] = qualificatifs;
    return d;
}

// A film entity: French label, year, optional duration in minutes.
inline Json film(const std::string& id, const std::string& titre, int annee, std::optional<int> minutes = std::nullopt)
{
    Json e = {{"id", id},
              {"labels", {{"fr", {{"value", titre}}}}},
              {"claims",
               {{"P31", Json::array({declaration("Q11424")})},
                {"P577", Json::array({{{"rank", "normal"},
                                       {"mainsnak",
                                        {{"datavalue",
                                          {{"value", {{"time", "+" + std::to_string(annee) + "-06-01T00:00:00Z"}}}}}}}}})}}}};
    if (minutes)
        e["claims"]["P2047"] = Json::array(
            {{{"mainsnak",
               {{"datavalue",
                 {{"value", {{"amount", "+" + std::to_string(*minutes)}, {"unit", "http://www.wikidata.org/entity/Q7727"}}}}}}}}});
    return e;
}

// Bytes of a JPEG (enough of one for the type test).
inline std::string jpeg_b64()
{
    return "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAP8=";
}

} // namespace zizuze::mediatheque::essai
