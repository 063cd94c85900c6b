#include "mediatheque/mod/enrichissement.hpp"

#include "mediatheque/enrichi/enrichi_fiche.hpp"
#include "mediatheque/enrichi/enrichi_textes.hpp"

#include <algorithm>

namespace zizuze::mediatheque::construction {

using Json = nlohmann::json;

namespace {

std::optional<std::string> texte(const Json& o, const char* cle)
{
    auto it = o.find(cle);
    if (it == o.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::uint16_t> annee(const Json& o)
{
    auto it = o.find("annee");
    if (it == o.end() || !it->is_number_unsigned() || it->get<std::uint64_t>() > 65535)
        return std::nullopt;
    return it->get<std::uint16_t>();
}

// "titre", "titreOriginal", then "titre" of "lu", those that are texts.
std::vector<std::string> titres_candidats(const Json& o)
{
    std::vector<std::string> r;
    for (auto cle : {"titre", "titreOriginal"})
        if (auto t = texte(o, cle))
            r.push_back(*t);
    if (auto lu = o.find("lu"); lu != o.end() && lu->is_object())
        if (auto t = texte(*lu, "titre"))
            r.push_back(*t);
    return r;
}

std::optional<std::filesystem::path> chemin_reel(const CatalogueConstruit& c, const std::string& id,
                                                 std::span<const coquille::DossierVirtuel> dossiers)
{
    auto it = c.tables.medias.find(id);
    if (it == c.tables.medias.end())
        return std::nullopt;
    return coquille::chemin_virtuel_resoudre(dossiers, it->second);
}

// Steps common to films and series: plot, free poster, TMDB record, AI summary, then the fill.
std::string completer(Json& o, bool film, std::optional<Importe> importe, const EntreesConstruction& e,
                      CatalogueConstruit& c)
{
    const auto& enrichi = e.cache.enrichi;
    const auto w = texte(o, "wikidata");
    const auto a = annee(o);
    const auto cle = tmdb_cle_recherche(film, w, texte(o, "titre").value_or(""),
                                        a ? std::optional<std::uint32_t>(*a) : std::nullopt);
    SourcesFiche sources;
    sources.importe = std::move(importe);
    if (w) {
        sources.intrigue = enrichi_candidat(enrichi.intrigues, *w, langues_libelles());
        if (auto it = enrichi.affiches.find(*w); it != enrichi.affiches.end())
            sources.affiche_libre = &it->second;
    }
    if (auto it = enrichi.tmdb.find(cle); it != enrichi.tmdb.end())
        sources.tmdb = &it->second;
    if (auto it = enrichi.ia.find(cle); it != enrichi.ia.end())
        sources.resume_ia = it->second.texte;
    enrichi_fiche(o, c.tables.images, sources);
    return cle;
}

} // namespace

void enrichir(Json& films, Json& series, const EntreesConstruction& e, CatalogueConstruit& c,
              std::span<const coquille::DossierVirtuel> dossiers)
{
    std::vector<std::string> cles;
    for (auto& f : films) {
        std::optional<Importe> importe;
        const auto id = texte(f, "id").value_or("");
        if (auto reel = chemin_reel(c, id, dossiers)) {
            const auto chemin = c.tables.medias.at(id);
            importe = chemin_cle(e.cache.enrichi.importes, *reel);
            if (importe &&
                !enrichi_correspond(*importe, cache_texte_chercher(e.cache.videos, chemin), titres_candidats(f), annee(f)))
                importe.reset();
        }
        cles.push_back(completer(f, true, std::move(importe), e, c));
    }
    for (auto& s : series) {
        std::optional<Importe> importe;
        const Json* premier = nullptr;
        if (auto sa = s.find("saisons"); sa != s.end() && sa->is_array() && !sa->empty())
            if (auto ep = (*sa)[0].find("episodes"); ep != (*sa)[0].end() && ep->is_array() && !ep->empty())
                premier = &(*ep)[0];
        if (premier)
            if (auto reel = chemin_reel(c, texte(*premier, "id").value_or(""), dossiers)) {
                for (const auto& dossier : {reel->parent_path(), reel->parent_path().parent_path()})
                    if ((importe = chemin_cle(e.cache.enrichi.importes, dossier)))
                        break;
                if (importe && !enrichi_correspond(*importe, std::nullopt, titres_candidats(s), annee(s)))
                    importe.reset();
            }
        completer(s, false, std::move(importe), e, c);
        if (auto sa = s.find("saisons"); sa != s.end() && sa->is_array())
            for (auto& saison : *sa)
                if (auto ep = saison.find("episodes"); ep != saison.end() && ep->is_array())
                    for (auto& episode : *ep) {
                        const auto rc = episode.find("resumeCourt");
                        const auto synopsis = texte(episode, "synopsis");
                        if ((rc == episode.end() || rc->is_null()) && synopsis && !synopsis->empty())
                            episode["resumeCourt"] = resume_court(*synopsis);
                    }
    }
    for (std::size_t i = 0; i < films.size(); ++i) {
        auto& f = films[i];
        if (auto it = e.cache.enrichi.tmdb.find(cles[i]); it != e.cache.enrichi.tmdb.end() && it->second.tmdb) {
            const auto& g = it->second.genres;
            if (std::find(g.begin(), g.end(), 16u) != g.end() || std::find(g.begin(), g.end(), 10751u) != g.end())
                f["jeunesse"] = true;
            if (it->second.tous_publics && f.value("classification", Json()).is_null())
                f["classification"] = 0;
        }
        if (f.value("afficheMaison", false) == true && f.value("sourceAffiche", Json()) == "maison") {
            if (auto a = texte(f, "affiche"))
                c.tables.images.erase(*a);
            f["affiche"] = nullptr;
        }
    }
}

} // namespace zizuze::mediatheque::construction
