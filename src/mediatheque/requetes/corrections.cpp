#include "mediatheque/requetes/corrections.hpp"

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/enregistrements/journal.hpp"
#include "mediatheque/bases_en_ligne/wikidata.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/mod/reconstruction.hpp"
#include "mediatheque/nfo/nfo.hpp"
#include "mediatheque/noms/noms.hpp"
#include "mediatheque/noms/noms_candidats.hpp"
#include "mediatheque/noms/noms_titres.hpp"
#include "mediatheque/requetes/dossiers_virtuels.hpp"
#include "mediatheque/travail/fil_travail.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstdlib>

namespace zizuze::mediatheque {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr const char* GENRES[] = {"film", "serie", "famille", "spectacle", "auto"};

bool genre_valide(const Json& g)
{
    return g.is_string() && std::find(std::begin(GENRES), std::end(GENRES), g.get_ref<const std::string&>()) !=
                                std::end(GENRES);
}

// On one line (breaks and tabs as spaces), control and direction characters removed, at
// most n characters.
std::string sans_controle(std::string_view texte, std::size_t n) { return coquille::texte_montrable(texte, n); }

// Trimmed, control characters removed, cut; none when nothing is left.
std::optional<std::string> texte_lu(const Json& v, std::size_t maximum)
{
    if (!v.is_string())
        return std::nullopt;
    auto t = sans_controle(coquille::rogner(v.get_ref<const std::string&>()), maximum);
    std::string r(coquille::rogner(t));
    if (r.empty())
        return std::nullopt;
    return r;
}

std::optional<std::uint16_t> annee_lue(const Json& v)
{
    if (!v.is_number_integer())
        return std::nullopt;
    const auto a = v.get<std::int64_t>();
    if (a < 1880 || a > 2100)
        return std::nullopt;
    return static_cast<std::uint16_t>(a);
}

std::optional<std::string> wikidata_lu(const Json& v)
{
    if (!v.is_string())
        return std::nullopt;
    const auto& s = v.get_ref<const std::string&>();
    if (s.size() < 2 || s.size() > 12 || s[0] != 'Q' ||
        !std::all_of(s.begin() + 1, s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return s;
}

// Writes the ".nfo" of a corrected film when that is safe; whether it was written.
bool nfo_ecrire_film(const fs::path& video, const Correction& c)
{
    fs::path nfo = video;
    nfo.replace_extension("nfo");
    std::string titre;
    std::optional<std::uint16_t> annee;
    if (c.titre) {
        titre = *c.titre;
        annee = c.annee;
    } else if (c.wikidata) {
        auto fiches = wikidata_entites_lire({*c.wikidata}, coquille::langue_systeme(), 1);
        if (!fiches) {
            journaliser(fmt::format("médiathèque : Wikidata indisponible pour le .nfo : {}", fiches.error()));
            return false;
        }
        if (fiches->empty())
            return false;
        titre = sans_controle(fiches->front().first.titre, 200);
        annee = fiches->front().first.annee;
        if (titre.empty())
            return false;
    } else {
        return false;
    }
    // A link, or a user's own file (one without our mark), is never replaced.
    auto r = nfo_remplacer(nfo, nfo_ecrire(titre, annee, c.wikidata));
    if (!r) {
        journaliser(fmt::format("médiathèque : .nfo non écrit (dossier en lecture seule ?) : {}", r.error()));
        return false;
    }
    return *r;
}

// What identification says of the media, for the .nfo a withdrawn correction leaves (lock held).
std::optional<InfosEnregistrees> identification_de(const EtatMediatheque& etat, const std::string& media)
{
    if (!etat.catalogue)
        return std::nullopt;
    auto chemin = etat.catalogue->tables.medias.find(media);
    if (chemin == etat.catalogue->tables.medias.end())
        return std::nullopt;
    auto e = etat.cache.videos.find(chemin->second);
    if (e == etat.cache.videos.end() || !e->second.identification || e->second.identification->verdict != "sur")
        return std::nullopt;
    return e->second.identification->infos;
}

// A withdrawn correction takes its .nfo along: our own file says what identification gives,
// or goes when it gives nothing. A user's file is never touched. Whether ours was rewritten.
bool nfo_rendre_a_l_identification(const fs::path& video, const std::optional<InfosEnregistrees>& infos)
{
    fs::path nfo = video;
    nfo.replace_extension("nfo");
    if (!nfo_porte_marque(nfo))
        return false;
    if (infos && !sans_controle(infos->titre, 200).empty()) {
        std::optional<std::string> wikidata;
        if (wikidata_lu(Json(infos->wikidata)))
            wikidata = infos->wikidata;
        auto r = nfo_remplacer(nfo, nfo_ecrire(sans_controle(infos->titre, 200), infos->annee, wikidata));
        if (!r)
            journaliser(fmt::format("médiathèque : .nfo non réécrit : {}", r.error()));
        return r.value_or(false);
    }
    std::error_code ec;
    if (!fs::remove(nfo, ec) && ec)
        journaliser(fmt::format("médiathèque : .nfo de la correction non effacé : {}", ec.message()));
    return false;
}

Json reponse_ok(bool nfo) { return Json{{"nfo", nfo}, {"ok", true}}; }

ReponseTelephone corriger_lot(const std::shared_ptr<ContexteMediatheque>& contexte, const Json& corps,
                              const Json& medias, const std::string& nom_pc)
{
    const Json& genre = membre_corps(corps, "genre");
    if (!genre_valide(genre))
        return refus(400, "genre invalide");
    if (medias.empty() || medias.size() > 1000)
        return refus(400, "médias : 1 à 1000");
    for (const auto& m : medias)
        if (!id_media_valide(m))
            return refus(400, "média invalide");
    const std::string g = genre.get<std::string>();
    std::vector<std::pair<std::string, std::optional<InfosEnregistrees>>> retirees;
    {
        auto etat = mediatheque_verrouiller(*contexte);
        mediatheque_charger(contexte->dossier, *etat);
        for (const auto& m : medias)
            if (!etat->catalogue || !etat->catalogue->tables.medias.contains(m.get_ref<const std::string&>()))
                return refus(404, "média inconnu");
        auto& corrections = etat->reglage.corrections;
        for (const auto& m : medias) {
            const auto& id = m.get_ref<const std::string&>();
            if (g == "auto") {
                if (corrections.erase(id) > 0)
                    retirees.emplace_back(id, identification_de(*etat, id));
            } else {
                corrections[id] = Correction{g, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
            }
        }
        if (auto e = reglage_enregistrer(contexte->dossier, etat->reglage); !e) {
            journaliser(fmt::format("médiathèque : rangement non enregistré : {}", e.error()));
            return refus(500, "correction non enregistrée");
        }
    }
    for (const auto& [id, infos] : retirees)
        if (auto reel = media_chemin(*contexte, id))
            nfo_rendre_a_l_identification(*reel, infos);
    catalogue_reconstruire_plus_tard(contexte, nom_pc);
    fil_travail_lancer(contexte, nom_pc);
    return reponse_ok(false);
}

} // namespace

std::optional<fs::path> media_chemin(ContexteMediatheque& contexte, const std::string& media)
{
    std::string virtuel;
    std::vector<DossierMediatheque> dossiers;
    {
        auto etat = mediatheque_verrouiller(contexte);
        if (!etat->catalogue)
            return std::nullopt;
        auto it = etat->catalogue->tables.medias.find(media);
        if (it == etat->catalogue->tables.medias.end())
            return std::nullopt;
        virtuel = it->second;
        dossiers = etat->dossiers;
    }
    const auto v = dossiers_virtuels(dossiers);
    auto reel = coquille::chemin_virtuel_verifie(v, virtuel);
    std::error_code ec;
    if (!reel || !fs::is_regular_file(*reel, ec))
        return std::nullopt;
    return reel;
}

ReponseTelephone telephone_corriger(const std::shared_ptr<ContexteMediatheque>& contexte, const Json& corps,
                                    const std::string& nom_pc)
{
    if (const Json& medias = membre_corps(corps, "medias"); medias.is_array())
        return corriger_lot(contexte, corps, medias, nom_pc);

    const Json& media_j = membre_corps(corps, "media");
    if (!id_media_valide(media_j))
        return refus(400, "média invalide");
    const Json& genre = membre_corps(corps, "genre");
    if (!genre_valide(genre))
        return refus(400, "genre invalide");
    const std::string media = media_j.get<std::string>();
    Correction c;
    c.genre = genre.get<std::string>();
    c.titre = texte_lu(membre_corps(corps, "titre"), 200);
    c.annee = annee_lue(membre_corps(corps, "annee"));
    c.wikidata = wikidata_lu(membre_corps(corps, "wikidata"));
    if (c.genre == "spectacle")
        c.artiste = texte_lu(membre_corps(corps, "artiste"), 120);

    const auto reel = media_chemin(*contexte, media);
    if (!reel)
        return refus(404, "média inconnu");

    if (c.genre == "auto") {
        bool retiree = false;
        std::optional<InfosEnregistrees> infos;
        {
            auto etat = mediatheque_verrouiller(*contexte);
            mediatheque_charger(contexte->dossier, *etat);
            if (etat->reglage.corrections.erase(media) > 0) {
                retiree = true;
                infos = identification_de(*etat, media);
                if (auto e = reglage_enregistrer(contexte->dossier, etat->reglage); !e) {
                    journaliser(fmt::format("médiathèque : correction non retirée : {}", e.error()));
                    return refus(500, "correction non enregistrée");
                }
            }
        }
        const bool nfo = retiree && nfo_rendre_a_l_identification(*reel, infos);
        if (retiree)
            catalogue_reconstruire_plus_tard(contexte, nom_pc);
        fil_travail_lancer(contexte, nom_pc);
        return reponse_ok(nfo);
    }

    const bool nfo = c.genre == "film" && nfo_ecrire_film(*reel, c);
    {
        auto etat = mediatheque_verrouiller(*contexte);
        mediatheque_charger(contexte->dossier, *etat);
        etat->reglage.corrections[media] = c;
        if (auto e = reglage_enregistrer(contexte->dossier, etat->reglage); !e) {
            journaliser(fmt::format("médiathèque : correction non enregistrée : {}", e.error()));
            return refus(500, "correction non enregistrée");
        }
    }
    catalogue_reconstruire_plus_tard(contexte, nom_pc);
    fil_travail_lancer(contexte, nom_pc);
    return reponse_ok(nfo);
}

std::expected<Json, std::string> telephone_chercher_wikidata(std::string_view requete, bool series_seules)
{
    const std::string q = sans_controle(requete, 120);
    const auto analyse = noms_analyser(q);
    const std::string titre = analyse.titre.empty() ? q : analyse.titre;
    const auto annee = analyse.annee;
    const auto variantes = noms_variantes_titre(titre, {});
    const std::string langue = coquille::langue_systeme();

    std::vector<CandidatWikidata> touches;
    const std::size_t cherchees = std::min<std::size_t>(variantes.size(), 5);
    for (std::size_t i = 0; i < cherchees; ++i) {
        auto r = wikidata_chercher(variantes[i].texte, annee, langue);
        if (!r)
            return std::unexpected(r.error());
        for (auto& [candidat, entite] : *r)
            if (std::none_of(touches.begin(), touches.end(),
                             [&](const CandidatWikidata& t) { return t.wikidata == candidat.wikidata; }))
                touches.push_back(std::move(candidat));
        const std::span<const VarianteTitre> jusque(variantes.data(), i + 1);
        if (std::any_of(touches.begin(), touches.end(),
                        [&](const CandidatWikidata& t) { return score_titres(t, jusque) >= 0.85f; }))
            break;
    }

    std::vector<std::pair<float, CandidatWikidata>> classes;
    for (auto& t : touches)
        classes.emplace_back(score_titres(t, std::span<const VarianteTitre>(variantes)), std::move(t));
    std::stable_sort(classes.begin(), classes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (classes.size() > 14)
        classes.resize(14);
    if (series_seules)
        std::erase_if(classes, [](const auto& c) { return !c.second.serie; });
    for (auto& [score, c] : classes) {
        if (annee && c.annee) {
            const int ecart = std::abs(static_cast<int>(*annee) - static_cast<int>(*c.annee));
            score += ecart <= 1 ? 0.5f : -0.2f;
        }
    }
    std::stable_sort(classes.begin(), classes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    Json resultats = Json::array();
    auto ou_null = [](const std::optional<std::string>& t) {
        return t ? Json(sans_controle(*t, 200)) : Json(nullptr);
    };
    for (const auto& [score, c] : classes)
        resultats.push_back(Json{{"annee", c.annee ? Json(*c.annee) : Json(nullptr)},
                                 {"description", ou_null(c.description)},
                                 {"dureeMin", c.duree_min ? Json(*c.duree_min) : Json(nullptr)},
                                 {"serie", c.serie},
                                 {"titre", sans_controle(c.titre, 200)},
                                 {"titreOriginal", ou_null(c.titre_original)},
                                 {"wikidata", c.wikidata}});
    return Json{{"annee", annee ? Json(*annee) : Json(nullptr)}, {"resultats", resultats}, {"titre", titre}};
}

} // namespace zizuze::mediatheque
