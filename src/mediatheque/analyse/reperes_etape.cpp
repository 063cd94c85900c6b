#include "mediatheque/analyse/reperes_etape.hpp"

#include "coquille/systeme.hpp"
#include "mediatheque/analyse/chapitres.hpp"
#include "mediatheque/analyse/echecs.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/passes/passe_commune.hpp"
#include "outils_media/execution.hpp"
#include "outils_media/sonde.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace zizuze::mediatheque::analyse {

namespace {

constexpr double EPISODE_MIN_S = 120;
constexpr double ECOUTE_MAX_S = 300;
constexpr double INTRO_MAX_S = 180;
constexpr double SCORE_SEUL = 0.85;
constexpr double FILM_MIN_S = 1200;
constexpr std::uint64_t LIMITE_NOIR_S = 600;

const mediatheque::CatalogueConstruit* catalogue_de(const mediatheque::EtatMediatheque& etat)
{
    return etat.catalogue.get();
}

void entree_reperer(mediatheque::EtatMediatheque& etat, const std::string& virtuel,
                    std::optional<mediatheque::Reperes> reperes)
{
    if (const auto e = etat.cache.videos.find(virtuel); e != etat.cache.videos.end())
        e->second.reperes = mediatheque::ReperesCalcules{VERSION_REPERES, std::move(reperes)};
}

// Sound of [debut, debut + duree) as a fingerprint; a transient runner failure is reported
// apart so that the season is left for the next pass.
std::optional<EmpreinteAudio> ecouter(const std::filesystem::path& ffmpeg, const std::filesystem::path& video,
                                      double debut, double duree, std::string_view quoi, bool& passager)
{
    auto pcm = outils_media::extrait_audio_pcm(ffmpeg, video, debut, duree);
    if (!pcm) {
        journal_analyse(fmt::format("repères, son {} illisible : {} : {}", quoi, coquille::chemin_lisible(video), pcm.error()));
        passager = passager || echec_passager(pcm.error());
        return std::nullopt;
    }
    return empreinte_audio(*pcm, debut);
}

// Not probed yet, but not refused by ffprobe either (its probe waits for a free runner):
// markers made now would be made without a duration and never made again.
bool sonde_attendue(const mediatheque::Entree& e)
{
    return !e.sonde_echec && (!e.sonde || e.sonde->version < 2);
}

} // namespace

bool entree_a_reperer(const mediatheque::Entree& e)
{
    return !e.reperes || e.reperes->version == 0;
}

std::vector<std::string> saisons_a_reperer(std::span<const std::string> saison,
                                           const std::map<std::string, std::string>& medias,
                                           const std::map<std::string, mediatheque::Entree>& videos)
{
    std::vector<std::string> chemins;
    bool choisie = false;
    for (const auto& id : saison) {
        const auto m = medias.find(id);
        if (m == medias.end())
            continue;
        chemins.push_back(m->second);
        if (const auto e = videos.find(m->second); e != videos.end() && entree_a_reperer(e->second))
            choisie = true;
    }
    if (!choisie)
        chemins.clear();
    return chemins;
}

std::vector<std::optional<mediatheque::Reperes>> saison_reperes(std::span<const EpisodeEcoute> episodes)
{
    const auto n = static_cast<std::ptrdiff_t>(episodes.size());
    std::vector<std::optional<mediatheque::Reperes>> r(episodes.size());
    for (std::ptrdiff_t e = 0; e < n; ++e) {
        const auto& ep = episodes[static_cast<std::size_t>(e)];
        std::vector<Passage> intros, generiques;
        unsigned comparaisons_debut = 0, comparaisons_fin = 0;
        for (const std::ptrdiff_t k : {e - 2, e - 1, e + 1, e + 2}) {
            if (k < 0 || k >= n)
                continue;
            const auto& voisin = episodes[static_cast<std::size_t>(k)];
            if (ep.debut && voisin.debut) {
                ++comparaisons_debut;
                if (const auto p = empreintes_comparer(*ep.debut, *voisin.debut); p && p->fin_a - p->debut_a <= INTRO_MAX_S)
                    intros.push_back({p->debut_a, p->fin_a, p->score});
            }
            if (ep.fin && voisin.fin) {
                ++comparaisons_fin;
                if (const auto p = empreintes_comparer(*ep.fin, *voisin.fin))
                    generiques.push_back({p->debut_a, p->fin_a, p->score});
            }
        }
        std::optional<std::pair<double, double>> intro;
        std::optional<double> generique;
        unsigned confiance = 100;
        if (const auto c = reperes_consensus(intros)) {
            if (c->nombre >= 2) {
                intro = std::pair{c->debut, c->fin};
                confiance = std::min(confiance, 93 + std::min(c->nombre, 6u));
            } else if (c->score >= SCORE_SEUL && comparaisons_debut == 1) {
                intro = std::pair{c->debut, c->fin};
                confiance = std::min(confiance, 92u);
            }
        }
        if (const auto c = reperes_consensus(generiques)) {
            unsigned conf = 75;
            if (c->nombre >= 2)
                conf = 93 + std::min(c->nombre, 6u);
            else if (c->score >= SCORE_SEUL && comparaisons_fin == 1)
                conf = 92;
            if (conf >= 90 && c->debut < ep.duree_s - 5) {
                generique = c->debut;
                confiance = std::min(confiance, conf);
            }
        }
        if (!intro && !generique)
            continue;
        mediatheque::Reperes rep;
        if (intro)
            rep.intro = std::pair{seconde_repere(intro->first), seconde_repere(intro->second)};
        if (generique)
            rep.generique = seconde_repere(*generique);
        rep.source = "empreinte";
        rep.confiance = static_cast<std::uint8_t>(confiance);
        r[static_cast<std::size_t>(e)] = std::move(rep);
    }
    return r;
}

void reperes_calculer(mediatheque::ContexteMediatheque& contexte, const std::string& nom_pc)
{
    std::filesystem::path ffmpeg;
    std::vector<std::vector<std::string>> saisons;
    std::vector<std::string> films;
    std::vector<coquille::DossierVirtuel> dossiers;
    {
        auto etat = mediatheque::mediatheque_verrouiller(contexte);
        if (!etat->outils)
            return;
        ffmpeg = etat->outils->ffmpeg;
        etape_poser(*etat, "reperes");
        dossiers = dossiers_virtuels(etat->dossiers);
        if (const auto* c = catalogue_de(*etat)) {
            for (const auto& saison : c->saisons_episodes)
                if (auto chemins = saisons_a_reperer(saison, c->tables.medias, etat->cache.videos); !chemins.empty())
                    saisons.push_back(std::move(chemins));
            for (const auto& id : c->ids_films) {
                const auto m = c->tables.medias.find(id);
                if (m == c->tables.medias.end())
                    continue;
                if (const auto e = etat->cache.videos.find(m->second);
                    e != etat->cache.videos.end() && entree_a_reperer(e->second))
                    films.push_back(m->second);
            }
        }
    }
    mediatheque::PasseReseau passe{contexte, nom_pc};

    for (const auto& saison : saisons) {
        std::vector<EpisodeEcoute> episodes;
        bool passager = false;
        for (const auto& virtuel : saison) {
            if (arret_ou_refaire(contexte))
                return;
            EpisodeEcoute ep;
            {
                auto etat = mediatheque::mediatheque_verrouiller(contexte);
                if (const auto e = etat->cache.videos.find(virtuel); e != etat->cache.videos.end()) {
                    if (sonde_attendue(e->second))
                        passager = true;
                    if (e->second.sonde && e->second.sonde->duree_s)
                        ep.duree_s = *e->second.sonde->duree_s;
                }
            }
            if (passager)
                break;
            const auto reel = coquille::chemin_virtuel_resoudre(dossiers, virtuel);
            if (ep.duree_s > EPISODE_MIN_S && saison.size() >= 2 && reel) {
                const double l = std::min(ep.duree_s / 2, ECOUTE_MAX_S);
                ep.debut = ecouter(ffmpeg, *reel, 0, l, "du début", passager);
                ep.fin = ecouter(ffmpeg, *reel, std::max(ep.duree_s - l, 0.0), l, "de la fin", passager);
            }
            episodes.push_back(std::move(ep));
        }
        // A busy or stalled runner says nothing of the files: the season waits for the next pass.
        if (passager)
            continue;
        auto reperes = saison_reperes(episodes);
        {
            auto etat = mediatheque::mediatheque_verrouiller(contexte);
            for (std::size_t i = 0; i < saison.size(); ++i)
                entree_reperer(*etat, saison[i], std::move(reperes[i]));
        }
        mediatheque::reconstruire_et_enregistrer(passe);
    }

    // Save points count the films whose end was searched: one stored without a search changes
    // nothing pages see, and a library of short clips would otherwise rebuild every fifth file.
    std::size_t cherches = 0;
    for (std::size_t j = 0; j < films.size(); ++j) {
        if (arret_ou_refaire(contexte))
            return;
        const auto& virtuel = films[j];
        std::optional<mediatheque::SondeEnregistree> sonde;
        bool attendre = false;
        {
            auto etat = mediatheque::mediatheque_verrouiller(contexte);
            if (const auto e = etat->cache.videos.find(virtuel); e != etat->cache.videos.end()) {
                sonde = e->second.sonde;
                attendre = sonde_attendue(e->second);
            }
        }
        if (attendre)
            continue;
        const auto reel = coquille::chemin_virtuel_resoudre(dossiers, virtuel);
        const double duree = sonde && sonde->duree_s ? *sonde->duree_s : 0.0;
        const std::vector<mediatheque::Chapitre> chapitres = sonde ? sonde->chapitres : std::vector<mediatheque::Chapitre>{};
        std::optional<mediatheque::Reperes> reperes;
        bool garder = true;
        const auto par_chapitres = reperes_depuis_chapitres(chapitres, duree);
        const bool chapitres_generique = par_chapitres && par_chapitres->generique;
        const bool chercher = !chapitres_generique && duree >= FILM_MIN_S && reel && sonde && sonde->video;
        if (chercher) {
            std::optional<double> dernier;
            if (chapitres.size() >= 2)
                dernier = chapitres.back().debut;
            outils_media::Commande c{ffmpeg, {"-nostdin", "-hide_banner", "-nostats", "-loglevel", "info", "-skip_frame", "nokey"}};
            outils_media::ffmpeg_listes_blanches(c, outils_media::DEMUXEURS_VIDEO);
            c.arguments.insert(c.arguments.end(),
                               {"-ss", fmt::format("{:.3f}", std::max(duree - FENETRE_NOIR_S, 0.0)), "-i", reel->string(),
                                "-map", "0:v:0", "-an", "-sn", "-copyts", "-vf",
                                "scale=320:-2,blackdetect=d=1:pic_th=0.90:pix_th=0.12", "-f", "null", "-"});
            auto sortie = outils_media::outil_executer(std::move(c), LIMITE_NOIR_S);
            if (!sortie) {
                journal_analyse(fmt::format("repères, images de la fin illisibles : {} : {}", virtuel, sortie.error()));
                garder = !echec_passager(sortie.error());
            } else {
                reperes = generique_par_noir(sortie->erreurs, duree, dernier);
            }
        }
        bool point = false;
        {
            auto etat = mediatheque::mediatheque_verrouiller(contexte);
            if (garder)
                entree_reperer(*etat, virtuel, std::move(reperes));
            point = chercher && cherches++ % 5 == 4 && j + 1 < films.size();
        }
        if (point)
            mediatheque::reconstruire_et_enregistrer(passe);
    }
    if (!films.empty())
        mediatheque::reconstruire_et_enregistrer(passe);
}

} // namespace zizuze::mediatheque::analyse
