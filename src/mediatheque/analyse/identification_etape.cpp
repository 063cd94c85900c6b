#include "mediatheque/analyse/identification_etape.hpp"

#include "coquille/systeme.hpp"
#include "mediatheque/analyse/echecs.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/passes/enrichissement_passe.hpp"
#include "mediatheque/passes/identification_video.hpp"
#include "mediatheque/passes/passe_commune.hpp"
#include "mediatheque/passes/sagas_wikidata.hpp"
#include "mediatheque/passes/tmdb_identification.hpp"

namespace zizuze::mediatheque::analyse {

namespace {

const mediatheque::Identification* stockee(const std::optional<mediatheque::Identification>& i)
{
    return i ? &*i : nullptr;
}

} // namespace

void videos_identifier(mediatheque::ContexteMediatheque& contexte, const std::string& nom_pc)
{
    const auto langue = coquille::langue_systeme();
    std::vector<mediatheque::CandidatFilm> films;
    std::vector<mediatheque::CandidatSerie> series;
    {
        auto etat = mediatheque::mediatheque_verrouiller(contexte);
        if (etat->catalogue) {
            films = etat->catalogue->candidats_films;
            series = etat->catalogue->candidats_series;
        }
    }
    const auto maintenant = coquille::maintenant_ms();
    {
        auto etat = mediatheque::mediatheque_verrouiller(contexte);
        std::erase_if(films, [&](const mediatheque::CandidatFilm& f) {
            const auto e = etat->cache.videos.find(f.chemin);
            const auto* s = e == etat->cache.videos.end() ? nullptr : stockee(e->second.identification);
            return !mediatheque::identification_a_refaire(maintenant, s, mediatheque::cle_titre_annee(f.cle, f.annee));
        });
        std::erase_if(series, [&](const mediatheque::CandidatSerie& c) {
            const auto s = etat->cache.series.find(c.serie);
            return !mediatheque::identification_a_refaire(maintenant, s == etat->cache.series.end() ? nullptr : &s->second,
                                                          mediatheque::cle_titre_annee(c.cle, c.annee));
        });
        etape_poser(*etat, "identification");
        etat->identifies = 0;
        etat->a_identifier = films.size() + series.size();
    }

    mediatheque::PasseReseau passe{contexte, nom_pc};
    unsigned pannes = 0;
    const auto continuer = [&] { return !arret_ou_refaire(contexte) && pannes < PANNES_MAX; };
    for (std::size_t i = 0; i < films.size() && continuer(); ++i) {
        const auto& f = films[i];
        auto reponse = mediatheque::video_identifier(f.cle, f.annee, false,
                                                     f.duree_connue ? std::optional(f.duree_min) : std::nullopt, langue);
        if (reponse.verdict == "panne")
            ++pannes;
        bool point = false;
        {
            auto etat = mediatheque::mediatheque_verrouiller(contexte);
            if (const auto e = etat->cache.videos.find(f.chemin); e != etat->cache.videos.end())
                e->second.identification = mediatheque::identification_garder_doute(e->second.identification, std::move(reponse));
            etat->identifies = i + 1;
            point = i % 5 == 4;
        }
        if (point)
            mediatheque::reconstruire_et_enregistrer(passe);
    }
    for (std::size_t i = 0; i < series.size() && continuer(); ++i) {
        const auto& c = series[i];
        auto reponse = mediatheque::video_identifier(c.cle, c.annee, true, std::nullopt, langue);
        if (reponse.verdict == "panne")
            ++pannes;
        auto etat = mediatheque::mediatheque_verrouiller(contexte);
        std::optional<mediatheque::Identification> precedente;
        if (const auto s = etat->cache.series.find(c.serie); s != etat->cache.series.end())
            precedente = s->second;
        etat->cache.series.insert_or_assign(c.serie, mediatheque::identification_garder_doute(precedente, std::move(reponse)));
        ++etat->identifies;
    }
    mediatheque::reconstruire_et_enregistrer(passe);
    mediatheque::sagas_wikidata(passe);
    mediatheque::tmdb_identifier(passe);
    mediatheque::enrichi_completer(passe);
}

} // namespace zizuze::mediatheque::analyse
