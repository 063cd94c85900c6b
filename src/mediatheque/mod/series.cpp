#include "mediatheque/mod/series.hpp"

#include "coquille/texte.hpp"

#include "mediatheque/catalogue/descriptif.hpp"
#include "mediatheque/doublons/doublons.hpp"
#include "mediatheque/enregistrements/fillers.hpp"
#include "mediatheque/enrichi/enrichi_textes.hpp"
#include "mediatheque/mod/objets_video.hpp"
#include "mediatheque/noms/noms_titres.hpp"
#include "mediatheque/saisons/saisons.hpp"
#include "caracteres/unicode.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace zizuze::mediatheque::construction {

namespace {

constexpr std::string_view ETIQUETTES[] = {
    "multi", "vff", "vfq", "vfi", "vf", "vf2", "vo", "vost", "vostfr", "french", "truefrench", "subfrench", "english",
    "web", "webrip", "web-dl", "webdl", "bluray", "blu-ray", "bdrip", "brrip", "dvdrip", "hdrip", "hdtv", "tvrip",
    "remux", "x264", "x265", "h264", "h265", "hevc", "avc", "xvid", "divx", "aac", "ac3", "eac3", "dts", "truehd",
    "atmos", "ddp", "dd5", "10bit", "8bit", "hdr", "hdr10", "dv", "sdr", "proper", "repack", "extended", "unrated",
    "remastered", "internal", "limited", "complete", "integrale", "intégrale", "4k", "uhd", "fhd", "hd", "nf", "amzn",
    "dsnp", "hmax", "atvp", "custom", "dubbed", "sub", "subs", "hdlight", "hdlite", "4klight", "hybrid", "uncut",
    "theatrical", "imax", "collector", "stfr", "6ch", "8ch", "10bits", "12bit", "x266", "vvc", "av1", "mpeg2",
    "mpeg4", "flac", "dolby", "bdremux", "uhdrip", "dvdscr", "telesync", "hdcam", "multisubs", "subforced",
    "hdtvrip", "web-rip"};

bool lettre_ou_chiffre(unsigned char c)
{
    return std::isalnum(c) || c >= 0x80;
}

// The episode's own title after its code in the file name, or nothing.

// The episode's own title after its code in the file name, or nothing.
} // namespace

std::optional<std::string> titre_episode(std::string_view tige)
{
    std::string t(tige);
    for (auto& c : t)
        if (c == '_' || c == '.' || c == '\t')
            c = ' ';
    const auto jetons = caracteres::mots(t);
    std::size_t debut = jetons.size();
    for (std::size_t i = 0; i < jetons.size(); ++i) {
        std::string j(jetons[i]);
        while (!j.empty() && (j.front() == ':' || j.front() == '-'))
            j.erase(0, 1);
        while (!j.empty() && (j.back() == ':' || j.back() == '-'))
            j.pop_back();
        if (auto code = noms_saison_episode(j); code && code->episode && *code->episode != 0) {
            debut = i + 1;
            break;
        }
    }
    if (debut >= jetons.size())
        return std::nullopt;
    std::vector<std::string> pris;
    for (std::size_t i = debut; i < jetons.size(); ++i) {
        std::string mot(jetons[i]);
        while (!mot.empty() && !lettre_ou_chiffre(static_cast<unsigned char>(mot.front())))
            mot.erase(0, 1);
        while (!mot.empty() && !lettre_ou_chiffre(static_cast<unsigned char>(mot.back())))
            mot.pop_back();
        if (mot.empty())
            continue;
        const auto bas = minuscules_ascii(mot);
        const bool etiquette = std::find(std::begin(ETIQUETTES), std::end(ETIQUETTES), bas) != std::end(ETIQUETTES);
        if (etiquette || (bas.size() >= 3 && (bas.starts_with("x26") || bas.starts_with("h26"))) ||
            noms_resolution(mot) ||
            (!pris.empty() && noms_est_etiquette(mot) && bas.find_first_of("0123456789") != std::string::npos))
            break;
        pris.push_back(mot);
    }
    std::string titre;
    for (const auto& m : pris)
        titre += (titre.empty() ? "" : " ") + m;
    bool lettre = false;
    for (unsigned char c : titre)
        lettre = lettre || std::isalpha(c) || c >= 0x80;
    if (caracteres::nb_caracteres(titre) < 2 || !lettre || noms_nom_generique(titre))
        return std::nullopt;
    return std::string(coquille::premiers_caracteres(titre, 200));
}

CleSerie cle_de_serie(const DossierParcouru& d, const NomAnalyse& nom)
{
    const CleSerie par_titre{"t:" + noms_normaliser(nom.titre), std::nullopt};
    const auto rel = composants(d.relatif);
    for (std::size_t i = rel.size(); i-- > 0;) {
        const bool saison = noms_dossier_saison(rel[i]).has_value();
        const auto n = noms_analyser(rel[i]);
        if (!saison && (n.saison || n.episode))
            continue;
        std::size_t fin = 0; // components of the series folder
        if (saison) {
            if (i == 0)
                return par_titre;
            fin = i;
        } else {
            if (!nom.saison && !nom.episode)
                return par_titre;
            bool tvshow = false;
            if (i + 1 == rel.size())
                for (const auto& a : d.autres)
                    tvshow = tvshow || minuscules_ascii(a) == "tvshow.nfo";
            if (!tvshow && titres_similarite(n.titre, nom.titre) < 0.5f)
                return par_titre;
            fin = i + 1;
        }
        std::string p;
        for (std::size_t k = 0; k < fin; ++k)
            p += (p.empty() ? "" : "/") + rel[k];
        return {"d:" + (d.herite ? p : d.dossier + "/" + p), chemin_relatif_joindre(d.dossier, p)};
    }
    return par_titre;
}

namespace {

std::optional<std::string> wikidata_sur(const Cache& cache, const std::string& cle)
{
    auto it = cache.series.find(cle);
    if (it != cache.series.end() && it->second.verdict == "sur" && it->second.infos &&
        !it->second.infos->wikidata.empty())
        return it->second.infos->wikidata;
    return std::nullopt;
}

// The nature the fillers list gives an absolute number; null without record or number.
Json nature_par_fillers(const SerieFillers* f, std::optional<std::uint32_t> n)
{
    if (!f || !n)
        return nullptr;
    auto dans = [&](const std::vector<Plage>& plages) {
        return std::any_of(plages.begin(), plages.end(), [&](const Plage& p) { return *n >= p.first && *n <= p.second; });
    };
    if (*n > f->total)
        return f->suite_canon ? Json("canon") : Json();
    if (dans(f->hors_serie))
        return "horsSerie";
    return dans(f->mixtes) ? "mixte" : "canon";
}

} // namespace

// Series seen in several folders merged, episodes numbered and put in seasons.
Json assembler_series(std::map<std::string, Serie> series, const std::map<std::string, const DossierParcouru*>& par_chemin,
                      const EntreesConstruction& e, CatalogueConstruit& c)
{
    std::vector<std::string> cles;
    std::vector<ElementDoublon> elements;
    for (const auto& [cle, s] : series) {
        cles.push_back(cle);
        auto w = wikidata_sur(e.cache, cle);
        if (!w && s.tvshow && s.tvshow->wikidata)
            w = s.tvshow->wikidata;
        elements.push_back({s.titre, w, s.annee ? std::optional<std::uint64_t>(*s.annee) : std::nullopt});
    }
    std::map<std::string, Serie> fusionnees;
    for (const auto& groupe : doublons_grouper(elements, true)) {
        std::size_t principal = groupe[0];
        for (auto i : groupe)
            if (auto it = e.cache.series.find(cles[i]); it != e.cache.series.end() && it->second.verdict == "sur") {
                principal = i;
                break;
            }
        Serie m = std::move(series[cles[principal]]);
        for (auto i : groupe) {
            if (i == principal)
                continue;
            auto& o = series[cles[i]];
            for (auto& ep : o.episodes)
                m.episodes.push_back(std::move(ep));
            m.nouveaux = m.nouveaux || o.nouveaux;
            m.enfants = m.enfants || o.enfants;
            m.famille = m.famille || o.famille;
            m.ajoute = std::max(m.ajoute, o.ajoute);
            if (!m.tvshow)
                m.tvshow = o.tvshow;
            if (!m.annee)
                m.annee = o.annee;
            if (!m.dossier_serie)
                m.dossier_serie = o.dossier_serie;
        }
        // Episode 0 first, in order; the files of one (season, episode) become one object.
        std::vector<EpisodeEnCours> episodes;
        std::vector<std::pair<std::pair<std::uint16_t, std::uint16_t>, std::vector<EpisodeEnCours>>> groupes;
        for (auto& ep : m.episodes) {
            if (ep.episode == 0) {
                episodes.push_back(std::move(ep));
                continue;
            }
            auto g = std::find_if(groupes.begin(), groupes.end(),
                                  [&](const auto& x) { return x.first == std::pair{ep.saison, ep.episode}; });
            if (g == groupes.end())
                groupes.push_back({{ep.saison, ep.episode}, {}}), g = std::prev(groupes.end());
            g->second.push_back(std::move(ep));
        }
        for (auto& [numeros, copies] : groupes) {
            if (copies.size() == 1) {
                episodes.push_back(std::move(copies[0]));
                continue;
            }
            std::vector<Json> objets;
            for (auto& x : copies)
                objets.push_back(std::move(x.objet));
            episodes.push_back({numeros.first, numeros.second, versions_fusionner(std::move(objets)).entree});
        }
        m.episodes = std::move(episodes);
        fusionnees[cles[principal]] = std::move(m);
    }

    Json liste = Json::array();
    for (auto& [cle, s] : fusionnees) {
        const auto id = identifiant_hmac(e.cle, "s", cle);
        Json objet = {{"id", id}};
        NomAnalyse nom;
        nom.titre = s.titre;
        nom.annee = s.annee;
        const InfosEnregistrees* infos = nullptr;
        if (auto it = e.cache.series.find(cle); it != e.cache.series.end() && it->second.verdict == "sur" &&
                                                 it->second.infos)
            infos = &*it->second.infos;
        entree_descriptif_remplir(objet, nom, s.tvshow ? &*s.tvshow : nullptr, infos, nullptr);
        std::optional<std::string> affiche, fond;
        if (s.dossier_serie)
            if (auto r = par_chemin.find(*s.dossier_serie); r != par_chemin.end()) {
                const auto l = liste_de(*r->second);
                affiche = image_voisine_choisir(l, std::nullopt, MOTS_AFFICHE);
                fond = image_voisine_choisir(l, std::nullopt, MOTS_FOND);
            }
        objet["afficheMaison"] = !affiche.has_value();
        c.tables.images[id + ".a"] = affiche ? SourceImage{SourceImage::Sorte::fichier_voisin, *affiche, 0, true}
                                             : image_video(s.chemin, 120.0, true);
        c.tables.images[id + ".f"] = fond ? SourceImage{SourceImage::Sorte::fichier_voisin, *fond, 0, false}
                                          : image_video(s.chemin, 240.0, false);
        objet["affiche"] = id + ".a";
        objet["fond"] = id + ".f";
        const auto genres = genres_lire_json(objet);
        objet["jeunesse"] = genres_jeunesse(genres);
        objet["dossierEnfants"] = s.enfants;
        if (auto it = e.reglage.pour_enfants.find(id); it != e.reglage.pour_enfants.end())
            objet["pourEnfants"] = it->second;
        else
            objet["pourEnfants"] = nullptr;

        std::vector<EpisodeFichier> items;
        for (const auto& ep : s.episodes) {
            EpisodeFichier x{std::nullopt, ep.saison, ep.episode};
            if (const auto& so = ep.objet.value("_sortie", Json()); so.is_number_unsigned() && so.get<std::uint64_t>() < 65536)
                x.saison_dossier = so.get<std::uint16_t>();
            items.push_back(x);
        }
        // The series' TMDB record, its episode order and its fillers record, when known.
        const auto wikidata = objet.value("wikidata", Json());
        const auto annee = objet.value("annee", Json());
        const auto cle_tmdb = tmdb_cle_recherche(
            false, wikidata.is_string() ? std::optional(wikidata.get<std::string>()) : std::nullopt,
            objet.value("titre", Json()).is_string() ? objet["titre"].get<std::string>() : std::string(),
            annee.is_number_unsigned() ? std::optional(annee.get<std::uint32_t>()) : std::nullopt);
        std::optional<std::uint64_t> tmdb_id;
        if (auto it = e.cache.enrichi.tmdb.find(cle_tmdb); it != e.cache.enrichi.tmdb.end())
            tmdb_id = it->second.tmdb;
        const OrdreTmdb* ordre = nullptr;
        if (tmdb_id)
            if (auto it = e.cache.enrichi.ordres.find(*tmdb_id); it != e.cache.enrichi.ordres.end())
                ordre = &it->second;
        const SerieFillers* fillers = nullptr;
        for (const auto& f : liste_fillers())
            if (tmdb_id ? f.tmdb == *tmdb_id : (wikidata.is_string() && f.wikidata == wikidata.get<std::string>())) {
                fillers = &f;
                break;
            }
        const auto decoupage = ordre ? saisons_decouper(items, ordre->comptes, ordre->groupe)
                                     : saisons_decouper(items, {}, std::nullopt);
        if (tmdb_id && (fillers || decoupage.absolue) &&
            std::find(c.tmdb_series.begin(), c.tmdb_series.end(), *tmdb_id) == c.tmdb_series.end()) {
            c.tmdb_series.push_back(*tmdb_id);
            if (ordre && comptes_tmdb_incomplets(items, decoupage, ordre->comptes))
                c.tmdb_a_completer.push_back(*tmdb_id);
        }
        std::map<std::uint16_t, std::vector<std::pair<NumeroEpisode, Json>>> saisons;
        for (std::size_t i = 0; i < s.episodes.size(); ++i) {
            auto& o = s.episodes[i].objet;
            const auto& n = decoupage.episodes[i];
            o["serie"] = id;
            if (o.value("classification", Json()).is_null())
                o["classification"] = objet.value("classification", Json());
            o["jeunesse"] = genres.empty() ? genres_jeunesse(genres_lire_json(o)) : objet["jeunesse"].get<bool>();
            if (o.value("pourEnfants", Json()).is_null())
                o["pourEnfants"] = objet["pourEnfants"];
            o.erase("_sortie");
            if (auto v = o.find("versions"); v != o.end() && v->is_array())
                for (auto& x : *v)
                    if (x.is_object())
                        x.erase("_sortie");
            o["saisonFichier"] = s.episodes[i].saison;
            o["episodeFichier"] = s.episodes[i].episode;
            o["saison"] = n.saison;
            o["episode"] = n.episode;
            o["numeroAbsolu"] = n.absolu ? Json(*n.absolu) : Json();
            o["nature"] = nature_par_fillers(fillers, n.absolu);
            if (const auto& mid = o.value("id", Json()); mid.is_string())
                if (auto u = e.reglage.natures.find(mid.get<std::string>()); u != e.reglage.natures.end() &&
                                                                            (u->second == "canon" || u->second == "mixte" ||
                                                                             u->second == "horsSerie")) {
                    o["nature"] = u->second;
                    o["natureCorrigee"] = true;
                }
            saisons[n.saison].push_back({n, std::move(o)});
        }
        Json saisons_json = Json::array();
        for (auto& [numero, eps] : saisons) {
            std::stable_sort(eps.begin(), eps.end(), [](const auto& a, const auto& b) {
                if (a.first.episode != b.first.episode)
                    return a.first.episode < b.first.episode;
                return a.first.absolu.value_or(0) < b.first.absolu.value_or(0);
            });
            std::vector<std::string> ids;
            Json objets = Json::array();
            for (auto& [n, o] : eps) {
                ids.push_back(o.value("id", std::string()));
                objets.push_back(std::move(o));
            }
            c.saisons_episodes.push_back(std::move(ids));
            auto nom_saison = decoupage.noms.find(numero);
            saisons_json.push_back({{"numero", numero},
                                    {"nom", nom_saison == decoupage.noms.end() ? Json() : Json(nom_saison->second)},
                                    {"episodes", std::move(objets)}});
        }
        objet["saisons"] = std::move(saisons_json);
        objet["decoupage"] = {{"source", std::string(source_decoupage_texte(decoupage.source))},
                              {"absolue", decoupage.absolue},
                              {"confirmeTmdb", decoupage.confirme_tmdb}};
        objet["horsSerie"] = fillers != nullptr;
        objet["famille"] = s.famille;
        objet["ajouteLe"] = s.ajoute ? Json(s.ajoute) : Json();
        if (s.nouveaux)
            ++c.nouveaux;
        if (!s.enfants && enfants_a_trier(objet, e.reglage.auto_enfants))
            ++c.a_trier;
        c.series_ids.insert(id);
        CandidatSerie candidat{id, s.tvshow && s.tvshow->wikidata ? "=" + *s.tvshow->wikidata : s.titre,
                               s.tvshow ? s.tvshow->annee : std::nullopt};
        candidat.serie = cle;
        c.candidats_series.push_back(std::move(candidat));
        liste.push_back(std::move(objet));
    }
    return trier_par_titre(liste);
}

} // namespace zizuze::mediatheque::construction
