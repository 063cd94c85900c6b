// The catalogue build: admission and classification of every walked video, its object, and
// the document. Reads only the copies it is given and the small side files.
#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/mod/enrichissement.hpp"
#include "mediatheque/mod/objets_video.hpp"
#include "mediatheque/mod/series.hpp"

#include "coquille/systeme.hpp"
#include "mediatheque/analyse/chapitres.hpp"
#include "mediatheque/catalogue/chemins_bibliotheque.hpp"
#include "mediatheque/catalogue/descriptif.hpp"
#include "mediatheque/catalogue/technique.hpp"
#include "mediatheque/doublons/doublons.hpp"
#include "mediatheque/nfo/nfo.hpp"
#include "mediatheque/noms/noms.hpp"
#include "mediatheque/noms/noms_titres.hpp"
#include "mediatheque/noms/spectacles.hpp"
#include "mediatheque/saisons/saisons.hpp"
#include "caracteres/unicode.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>
#include <unordered_set>

namespace zizuze::mediatheque {

using Json = nlohmann::json;

using namespace construction;

namespace {

constexpr std::array<std::string_view, 7> MOTS_FILMS{"films", "film", "movies", "movie", "peliculas", "pelicula",
                                                     "filme"};
constexpr std::array<std::string_view, 8> MOTS_SERIES{"series",    "serie",    "series tv", "serie tv",
                                                      "tv series", "tv shows", "serien",    "serie televisive"};
constexpr std::array<std::string_view, 5> MOTS_BONUS{"bonus", "extras", "featurettes", "supplements", "suppléments"};
constexpr std::array<std::string_view, 5> DOSSIERS_TELEPHONE{"Depuis mon téléphone", "From my phone",
                                                             "Desde mi teléfono", "Von meinem Handy",
                                                             "Dal mio telefono"};
constexpr std::array<std::string_view, 4> NATURES{"film", "serie", "famille", "spectacle"};

template <std::size_t N>
bool parmi(std::string_view mot, const std::array<std::string_view, N>& table)
{
    return std::find(table.begin(), table.end(), mot) != table.end();
}

bool mots_bonus(std::string_view composant)
{
    std::string t(composant);
    for (auto& c : t)
        if (c == '.' || c == '_' || c == '-')
            c = ' ';
    auto normal = noms_normaliser(t);
    for (auto& mot : caracteres::mots(normal))
        if (parmi(mot, MOTS_BONUS))
            return true;
    return false;
}

std::string remplacer_points(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        if (c == '.' || c == '_')
            c = ' ';
    auto debut = r.find_first_not_of(' ');
    if (debut == std::string::npos)
        return {};
    return r.substr(debut, r.find_last_not_of(' ') - debut + 1);
}

struct Album {
    std::vector<Json> videos;
    std::string titre;
    std::uint64_t date = 0;
    std::string chemin;
};

// Poster and backdrop: a picture beside the video, else a frame of it.
void images_film(Json& objet, const std::string& id, const std::string& chemin, const std::string& tige,
                 const DossierListe& liste, std::optional<double> duree, TablesCatalogue& tables)
{
    const auto affiche = image_voisine_choisir(liste, tige, MOTS_AFFICHE);
    const auto fond = image_voisine_choisir(liste, tige, MOTS_FOND);
    objet["afficheMaison"] = !affiche.has_value();
    tables.images[id + ".a"] = affiche ? SourceImage{SourceImage::Sorte::fichier_voisin, *affiche, 0, true}
                                       : image_video(chemin, duree ? *duree * 0.20 : 300.0, true);
    tables.images[id + ".f"] = fond ? SourceImage{SourceImage::Sorte::fichier_voisin, *fond, 0, false}
                                    : image_video(chemin, duree ? *duree * 0.35 : 600.0, false);
    objet["affiche"] = id + ".a";
    objet["fond"] = id + ".f";
}

bool titre_jeunesse(std::string_view texte)
{
    static constexpr std::string_view TITRES[] = {
        "roi lion", "lion king", "bluey", "peppa", "pat patrouille", "paw patrol", "reine des neiges", "frozen",
        "petite sirene", "little mermaid", "mickey", "minnie", "disney sur glace", "disney on ice", "disney junior",
        "disney live", "toy story", "barbapapa", "tchoupi", "t choupi", "petit ours brun", "oui oui", "trotro",
        "pyjamasques", "pj masks", "rue sesame", "sesame street", "cocomelon", "baby shark", "dora l exploratrice",
        "pokemon", "schtroumpfs", "smurfs", "mary poppins", "peter pan", "aladdin", "belle et la bete",
        "beauty and the beast", "livre de la jungle", "jungle book", "petit prince", "matilda", "minions",
        "moi moche et mechant", "masha et michka", "miraculous", "sam le pompier", "caillou", "comptines",
        "chansons pour enfants", "spectacle pour enfants", "spectacle enfants", "spectacles enfants",
        "pour les enfants", "for kids", "kids show", "encanto", "vaiana", "moana", "winnie l ourson",
        "winnie the pooh", "bambi", "dumbo", "pinocchio", "cendrillon", "cinderella", "blanche neige", "snow white",
        "raiponce", "hakuna matata", "teletubbies", "tom tom et nana", "le reine des neiges", "la pat patrouille",
        "les p tits", "enfantillages", "gulli"};
    return spectacle_contient_mot(spectacle_normaliser(texte), std::span<const std::string_view>(TITRES));
}

struct ArtisteTitre {
    std::optional<std::string> artiste;
    std::optional<std::string> titre;
};

std::string rogne(std::string s)
{
    const char* blancs = " \t\n\r";
    auto debut = s.find_first_not_of(blancs);
    if (debut == std::string::npos)
        return {};
    return s.substr(debut, s.find_last_not_of(blancs) - debut + 1);
}

ArtisteTitre artiste_du_spectacle(const std::string& tige, const std::vector<std::string>& parts,
                                  const std::string& titre_fichier)
{
    for (std::string_view sep : {" - ", " – ", " — "}) {
        auto i = tige.find(sep);
        if (i == std::string::npos)
            continue;
        auto avant = rogne(noms_analyser(tige.substr(0, i)).titre);
        auto apres = rogne(noms_analyser(tige.substr(i + sep.size())).titre);
        if (!avant.empty() && !apres.empty() && caracteres::nb_caracteres(avant) < 81)
            return {avant, apres};
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (spectacle_dossier(parts[i]) == SpectacleDossier::aucun)
            continue;
        if (i + 1 == parts.size())
            return {};
        const auto& dernier = parts.back();
        if (spectacle_contient_mot(spectacle_normaliser(dernier), spectacle_mots_enfants()))
            return {};
        auto t = rogne(noms_analyser(dernier).titre);
        if (t.empty() || caracteres::nb_caracteres(t) >= 81 || titres_similarite(t, titre_fichier) >= 0.8f)
            return {};
        return {t, std::nullopt};
    }
    return {};
}

// The identity key of a film's copies (step order: correction, .nfo, name).
std::string cle_identite(const Correction* correction, const NfoLu* nfo, const NomAnalyse& nom)
{
    if (correction && correction->wikidata)
        return "=" + *correction->wikidata;
    if (correction)
        return correction->titre.value_or(nom.titre);
    if (nfo && nfo->wikidata)
        return "=" + *nfo->wikidata;
    if (nfo && nfo->imdb && !nfo->titre)
        return "#" + *nfo->imdb;
    if (nfo && nfo->titre)
        return *nfo->titre;
    std::string cle = nom.titre;
    for (const auto& mot : nom.alternatifs)
        cle += " | " + mot;
    return cle;
}

std::optional<std::uint16_t> annee_identite(const Correction* correction, const NfoLu* nfo, const NomAnalyse& nom)
{
    if (correction && correction->wikidata)
        return std::nullopt;
    if (correction)
        return correction->annee;
    if (nfo && (nfo->wikidata || (nfo->imdb && !nfo->titre)))
        return std::nullopt;
    if (nfo && nfo->titre)
        return nfo->annee;
    return nom.annee;
}

bool echantillon(std::string_view nom_fichier, std::string_view titre)
{
    const auto nom = minuscules_ascii(nom_fichier);
    if (nom.find("-trailer") != std::string::npos)
        return true;
    if (nom.find("sample") == std::string::npos)
        return false;
    const auto normal = noms_normaliser(titre);
    const auto mots = caracteres::mots(normal);
    return std::find(mots.begin(), mots.end(), "sample") == mots.end();
}

enum class Sorte { aucune, film, serie, spectacle };

struct DossierSorte {
    Sorte sorte = Sorte::aucune;
    std::size_t profondeur = 0;
    bool enfants = false;
};

DossierSorte sorte_du_dossier(const std::vector<std::string>& parts)
{
    for (std::size_t i = parts.size(); i-- > 0;) {
        const auto s = spectacle_dossier(parts[i]);
        if (s != SpectacleDossier::aucun) {
            bool enfants = s == SpectacleDossier::spectacles_enfants;
            for (std::size_t j = i + 1; j < parts.size() && !enfants; ++j)
                enfants = spectacle_contient_mot(spectacle_normaliser(parts[j]), spectacle_mots_enfants());
            return {Sorte::spectacle, i + 1, enfants};
        }
        const auto normal = spectacle_normaliser(parts[i]);
        if (parmi(std::string_view(normal), MOTS_FILMS))
            return {Sorte::film, i + 1, false};
        if (parmi(std::string_view(normal), MOTS_SERIES))
            return {Sorte::serie, i + 1, false};
    }
    return {};
}

bool sous_prefixe(std::string_view chemin, std::string_view prefixe)
{
    return chemin == prefixe || (chemin.size() > prefixe.size() && chemin.starts_with(prefixe) &&
                                 chemin[prefixe.size()] == '/');
}

std::optional<std::string> nature_de(const DossierParcouru& d, std::string_view nom, std::string_view chemin_video,
                                     const NfoLu* nfo, const DossierSorte& sorte, const Reglage& reglage)
{
    if (nfo && nfo->famille)
        return "famille";
    const auto relatif = d.relatif.empty() ? std::string(nom) : d.relatif + "/" + std::string(nom);
    if (auto barre = relatif.find('/'); barre != std::string::npos) {
        const auto premier = minuscules_ascii(std::string_view(relatif).substr(0, barre));
        for (auto t : DOSSIERS_TELEPHONE)
            if (minuscules_ascii(t) == premier)
                return "famille";
    }
    std::optional<std::size_t> plus_long;
    for (const auto& f : reglage.famille)
        if (sous_prefixe(chemin_video, f))
            plus_long = std::max(plus_long.value_or(0), composants(f).size());
    if (sorte.sorte == Sorte::aucune)
        return plus_long ? std::optional<std::string>("famille") : std::nullopt;
    if (plus_long && *plus_long >= sorte.profondeur)
        return "famille";
    switch (sorte.sorte) {
    case Sorte::film: return "film";
    case Sorte::serie: return "serie";
    default: return "spectacle";
    }
}

} // namespace

CatalogueConstruit catalogue_construire(const EntreesConstruction& e)
{
    CatalogueConstruit c;
    std::vector<coquille::DossierVirtuel> virtuels;
    for (const auto& d : e.dossiers)
        virtuels.push_back({d.nom, d.chemin});
    std::unordered_set<std::string> vus;
    std::map<std::string, Album> albums; // by the folder record's path
    std::map<std::string, Serie> series;  // by series key
    std::map<std::string, const DossierParcouru*> par_chemin;
    for (const auto& d : e.parcours)
        par_chemin[d.chemin] = &d;
    Json films = Json::array();
    Json a_verifier = Json::array();
    const std::uint64_t semaine = 604800000;
    const auto maintenant = coquille::maintenant_ms();
    const auto recent = maintenant > semaine ? maintenant - semaine : 0;

    for (const auto& d : e.parcours) {
        const auto liste = liste_de(d);
        const auto parts = composants(d.chemin);
        const auto sorte = sorte_du_dossier(parts);
        for (const auto& f : d.videos) {
            const auto chemin = chemin_relatif_joindre(d.chemin, f.nom);
            auto entree = e.cache.videos.find(chemin);
            if (entree == e.cache.videos.end())
                continue; // not probed yet
            if (!vus.insert(entree->second.media).second)
                continue; // this content was catalogued under an earlier path
            const std::string tige(noms_sans_extension(f.nom));
            auto nom = noms_analyser(f.nom);
            std::optional<std::string> bonus;
            if (noms_nom_generique(tige) || nom.titre.empty()) {
                bool drapeau = noms_dossier_bonus(tige);
                const auto rel = composants(d.relatif);
                for (std::size_t i = rel.size(); i-- > 0;) {
                    drapeau = drapeau || mots_bonus(rel[i]);
                    auto n = noms_analyser(rel[i]);
                    if (n.titre.empty() || noms_nom_generique(rel[i]) || noms_dossier_saison(rel[i]))
                        continue;
                    nom = std::move(n);
                    if (drapeau) {
                        auto libelle = remplacer_points(tige);
                        if (libelle.empty() || (noms_nom_generique(libelle) && !noms_dossier_bonus(libelle)))
                            libelle = "Bonus";
                        bonus = libelle;
                    }
                    break;
                }
            }
            // Samples and trailers are known by the file's name beside its title: a film whose
            // title holds the word ("The Sample") stays.
            if (echantillon(f.nom, nom.titre))
                continue;
            const Correction* correction = nullptr;
            if (auto it = e.reglage.corrections.find(entree->second.media); it != e.reglage.corrections.end())
                correction = &it->second;
            auto nfo = nfo_lire(virtuels, liste, tige, "movie.nfo");
            auto nature = nature_de(d, f.nom, chemin, nfo ? &*nfo : nullptr, sorte, e.reglage);
            if (correction)
                nature = correction->genre;
            const bool episode_code = nom.episode.has_value() || (nfo && nfo->balise_racine == "episodedetails");
            const auto rel = composants(d.relatif);
            const bool saison_nommee = !rel.empty() && noms_dossier_saison(rel.back()) && !nom.saison &&
                                       d.relatif.find('/') != std::string::npos;
            const bool serie = nature == "serie" || (!correction && nature && nature != "spectacle" &&
                                                     nature != "famille" && episode_code) ||
                               (!nature && (episode_code || saison_nommee));
            const auto& en = entree->second;
            const auto& id = en.media;
            const auto& sonde = en.sonde;
            const std::optional<double> duree = sonde ? sonde->duree_s : std::nullopt;
            auto objet = entree_technique_json(id, f.nom, nom, sonde, chemin, liste, c.tables);
            bool dossier_enfants = false;
            for (const auto& t : e.reglage.enfants)
                dossier_enfants = dossier_enfants || sous_prefixe(chemin, t);
            std::optional<std::string> range;
            if (correction && parmi(std::string_view(correction->genre), NATURES))
                range = correction->genre;
            objet["taille"] = en.taille ? Json(en.taille) : Json();
            objet["famille"] = nature == "famille";
            objet["ajouteLe"] = en.ajoute ? Json(en.ajoute) : Json();
            objet["dossierEnfants"] = dossier_enfants;
            if (auto it = e.reglage.pour_enfants.find(id); it != e.reglage.pour_enfants.end())
                objet["pourEnfants"] = it->second;
            else
                objet["pourEnfants"] = nullptr;
            objet["jeunesse"] = false;
            objet["range"] = range ? Json(*range) : Json();

            if (nature == "famille") {
                const auto propre = noms_analyser(f.nom);
                objet["titre"] = nfo && nfo->titre ? *nfo->titre : propre.titre;
                objet["annee"] = propre.annee ? Json(*propre.annee) : Json();
                objet["classification"] = nullptr;
                objet["vignette"] = id + ".v";
                c.tables.images[id + ".v"] = image_video(chemin, duree ? *duree * 0.10 : 5.0, false);
                auto& album = albums[d.chemin];
                if (album.videos.empty()) {
                    const auto rel_parts = composants(d.relatif);
                    album.titre = !rel_parts.empty() ? rel_parts.back() : (d.herite ? std::string() : d.dossier);
                    album.chemin = d.herite ? d.relatif : chemin_relatif_joindre(d.dossier, d.relatif);
                }
                album.videos.push_back(std::move(objet));
                album.date = std::max(album.date, f.modifie);
                continue;
            }

            if (auto manuel = e.reglage.reperes.find(id); manuel != e.reglage.reperes.end()) {
                Reperes r = manuel->second;
                r.source = "manuel";
                r.confiance = 100;
                objet["reperes"] = reperes_objet(r);
            } else {
                const auto chapitres = sonde ? mediatheque::analyse::reperes_depuis_chapitres(sonde->chapitres, duree)
                                             : std::nullopt;
                const auto calcules = en.reperes ? en.reperes->reperes : std::nullopt;
                if (const auto r = mediatheque::analyse::reperes_pour_catalogue(chapitres, calcules))
                    objet["reperes"] = reperes_objet(*r);
            }
            const bool recent_enfants = dossier_enfants && f.modifie >= recent;

            if (serie) {
                const auto cs = cle_de_serie(d, nom);
                const bool nfo_episode = nfo && nfo->balise_racine == "episodedetails";
                const auto dernier = rel.empty() ? std::optional<std::uint16_t>() : noms_dossier_saison(rel.back());
                std::uint16_t saison = 1;
                if (nfo_episode && nfo->saison)
                    saison = *nfo->saison;
                else if (nom.saison)
                    saison = *nom.saison;
                else if (dernier)
                    saison = *dernier;
                const std::uint16_t episode = nfo && nfo->episode ? *nfo->episode : nom.episode.value_or(0);
                objet["saison"] = saison;
                objet["episode"] = episode;
                std::optional<std::string> titre;
                if (nfo_episode && nfo->titre)
                    titre = *nfo->titre;
                else
                    titre = titre_episode(tige);
                objet["titre"] = titre ? Json(*titre) : Json();
                std::optional<std::uint16_t> sortie = dernier;
                if (!sortie && !rel.empty())
                    if (auto n = noms_analyser(rel.back()); n.saison && !n.episode)
                        sortie = n.saison;
                objet["_sortie"] = sortie ? Json(sortie.value_or(0)) : Json();
                const bool synopsis = nfo_episode && nfo->synopsis;
                objet["synopsis"] = synopsis ? Json(*nfo->synopsis) : Json();
                objet["sourceResume"] = synopsis ? Json("nfo") : Json();
                const auto vignette = image_voisine_choisir(liste, tige, MOTS_VIGNETTE);
                objet["vignette"] = id + ".v";
                c.tables.images[id + ".v"] = vignette
                                                 ? SourceImage{SourceImage::Sorte::fichier_voisin, *vignette, 0, false}
                                                 : image_video(chemin, duree ? *duree * 0.25 : 60.0, false);
                auto [it, nouvelle] = series.try_emplace(cs.cle);
                auto& s = it->second;
                if (nouvelle) {
                    if (cs.dossier)
                        if (auto r = par_chemin.find(*cs.dossier); r != par_chemin.end())
                            s.tvshow = nfo_lire(virtuels, liste_de(*r->second), "tvshow", "tvshow.nfo");
                    std::string t;
                    if (s.tvshow && s.tvshow->titre && !s.tvshow->titre->empty())
                        t = *s.tvshow->titre;
                    else if (cs.dossier)
                        t = noms_analyser(composants(*cs.dossier).back()).titre;
                    if (t.empty())
                        t = nom.titre;
                    s.titre = t;
                    s.chemin = chemin;
                    s.dossier_serie = cs.dossier;
                    s.annee = nom.annee;
                }
                s.ajoute = std::max(s.ajoute, en.ajoute);
                s.enfants = s.enfants || dossier_enfants;
                s.nouveaux = s.nouveaux || recent_enfants;
                s.episodes.push_back({saison, episode, std::move(objet)});
                continue;
            }

            if (nature == "spectacle") {
                entree_descriptif_remplir(objet, nom, nfo ? &*nfo : nullptr, nullptr, correction);
                auto artiste_titre = artiste_du_spectacle(tige, parts, nom.titre);
                if (artiste_titre.titre && !(correction && correction->titre) && !(nfo && nfo->titre))
                    objet["titre"] = *artiste_titre.titre;
                if (correction && correction->artiste)
                    objet["artiste"] = *correction->artiste;
                else
                    objet["artiste"] = artiste_titre.artiste ? Json(*artiste_titre.artiste) : Json();
                objet["spectacle"] = true;
                objet["spectacleSource"] = correction && correction->genre == "spectacle" ? "correction" : "dossier";
                if (sorte.enfants && !correction)
                    objet["dossierEnfants"] = true;
                const auto& titre = objet["titre"];
                objet["jeunesse"] = genres_jeunesse(genres_lire_json(objet)) ||
                                    titre_jeunesse(titre.is_string() ? titre.get<std::string>() : std::string()) ||
                                    titre_jeunesse(f.nom) || titre_jeunesse(d.chemin);
                objet["bonus"] = false;
                objet["aVerifier"] = nullptr;
                if (recent_enfants)
                    ++c.nouveaux;
                images_film(objet, id, chemin, tige, liste, duree, c.tables);
                c.ids_films.push_back(id);
                films.push_back(std::move(objet));
                continue;
            }

            const InfosEnregistrees* infos = nullptr;
            if (en.identification && en.identification->verdict == "sur" && en.identification->infos)
                infos = &*en.identification->infos;
            entree_descriptif_remplir(objet, nom, nfo ? &*nfo : nullptr, infos, correction);
            objet["jeunesse"] = genres_jeunesse(genres_lire_json(objet));
            if (recent_enfants)
                ++c.nouveaux;
            const bool titre_nfo = nfo && nfo->titre;
            const bool extra = bonus && !correction && !titre_nfo;
            if (extra) {
                const auto& t = objet["titre"];
                objet["titre"] = (t.is_string() ? t.get<std::string>() : std::string()) + " – " + *bonus;
            }
            objet["bonus"] = extra;
            objet["aVerifier"] = nullptr;
            if (!correction && !extra && !titre_nfo && en.identification &&
                (en.identification->verdict == "doute" || en.identification->verdict == "inconnu")) {
                const auto& ident = *en.identification;
                Json pris = nullptr;
                if (ident.infos)
                    pris = {{"titre", ident.infos->titre},
                            {"annee", ident.infos->annee ? Json(*ident.infos->annee) : Json()},
                            {"dureeMin", ident.infos->duree_min ? Json(*ident.infos->duree_min) : Json()}};
                const std::string raison =
                    ident.verdict == "inconnu" ? "inconnu" : ident.raison.value_or("titre");
                objet["aVerifier"] = {{"raison", raison}, {"pris", std::move(pris)}};
                a_verifier.push_back(id);
            }
            images_film(objet, id, chemin, tige, liste, duree, c.tables);
            CandidatFilm candidat{id, chemin, cle_identite(correction, nfo ? &*nfo : nullptr, nom), {}, false, 0};
            candidat.annee = annee_identite(correction, nfo ? &*nfo : nullptr, nom);
            if (duree && !extra) {
                candidat.duree_connue = true;
                candidat.duree_min = *duree / 60.0;
            }
            c.candidats_films.push_back(std::move(candidat));
            c.ids_films.push_back(id);
            films.push_back(std::move(objet));
        }
    }

    Json series_json = assembler_series(std::move(series), par_chemin, e, c);

    // Copies of one film become one object with its versions.
    std::vector<ElementDoublon> elements;
    for (const auto& f : films) {
        const auto& t = f.value("titre", Json());
        if (f.value("bonus", false) != true && f.value("spectacle", false) != true && t.is_string() &&
            !t.get<std::string>().empty()) {
            const auto& w = f.value("wikidata", Json());
            const auto& a = f.value("annee", Json());
            elements.push_back({t.get<std::string>(), w.is_string() ? std::optional(w.get<std::string>()) : std::nullopt,
                                a.is_number_unsigned() ? std::optional(a.get<std::uint64_t>()) : std::nullopt});
        } else {
            elements.push_back({{}, "#" + f.value("id", std::string()), std::nullopt});
        }
    }
    Json fusionnes = Json::array();
    for (const auto& groupe : doublons_grouper(elements, false)) {
        if (groupe.size() == 1) {
            fusionnes.push_back(std::move(films[groupe[0]]));
            continue;
        }
        std::vector<Json> copies;
        for (auto i : groupe)
            copies.push_back(std::move(films[i]));
        auto v = versions_fusionner(std::move(copies));
        if (!v.entree.is_null())
            fusionnes.push_back(std::move(v.entree));
    }

    // Albums, most recent first (equal dates keep their folder order).
    std::vector<Json> souvenirs;
    std::vector<std::uint64_t> dates;
    for (auto& [chemin_dossier, album] : albums) {
        std::stable_sort(album.videos.begin(), album.videos.end(), [](const Json& a, const Json& b) {
            const auto& na = a.value("nomFichier", Json());
            const auto& nb = b.value("nomFichier", Json());
            if (!na.is_string() || !nb.is_string())
                return !na.is_string() && nb.is_string();
            return na.get<std::string>() < nb.get<std::string>();
        });
        const auto annee_nom = noms_analyser(album.titre).annee;
        const std::uint64_t annee = annee_nom ? *annee_nom : album.date / 31556952000ULL + 1970;
        souvenirs.push_back({{"id", identifiant_hmac(e.cle, "d", album.chemin)},
                             {"titre", album.titre},
                             {"annee", annee},
                             {"videos", std::move(album.videos)}});
        dates.push_back(album.date);
    }
    std::vector<std::size_t> ordre(souvenirs.size());
    for (std::size_t i = 0; i < ordre.size(); ++i)
        ordre[i] = i;
    std::stable_sort(ordre.begin(), ordre.end(), [&](auto a, auto b) { return dates[a] > dates[b]; });
    Json albums_json = Json::array();
    for (auto i : ordre)
        albums_json.push_back(std::move(souvenirs[i]));

    // Films by normalised title, stable.
    Json tries = trier_par_titre(fusionnes);

    // Sagas.
    std::vector<FilmSaga> candidats;
    for (const auto& f : tries) {
        if (f.value("bonus", false) == true || f.value("spectacle", false) == true || !f.value("id", Json()).is_string())
            continue;
        const auto& w = f.value("wikidata", Json());
        const auto& a = f.value("annee", Json());
        const auto& t = f.value("titre", Json());
        candidats.push_back({f["id"].get<std::string>(), t.is_string() ? t.get<std::string>() : std::string(),
                             w.is_string() ? std::optional(w.get<std::string>()) : std::nullopt,
                             a.is_number_unsigned() ? std::optional(a.get<std::uint16_t>()) : std::nullopt});
        if (candidats.back().wikidata)
            c.wikidata_films.push_back(*candidats.back().wikidata);
    }
    c.sagas = sagas_construire(candidats, e.cache.sagas, e.reglage.sagas, coquille::langue_systeme());
    Json sagas = Json::array();
    std::map<std::string, std::string> saga_du_film;
    for (const auto& s : c.sagas) {
        auto objet = saga_json(s, e.cle);
        for (const auto& f : s.films)
            saga_du_film[f] = objet["id"].get<std::string>();
        sagas.push_back(std::move(objet));
    }
    Json films_finaux = std::move(tries);
    for (auto& f : films_finaux)
        if (auto id = f.find("id"); id != f.end() && id->is_string())
            if (auto it = saga_du_film.find(id->get_ref<const std::string&>()); it != saga_du_film.end())
                f["saga"] = it->second;

    enrichir(films_finaux, series_json, e, c, virtuels);
    // Films and shows wait for a children decision once each, as the finished list shows them
    // (copies merged, enrichment applied); series were counted when assembled.
    for (const auto& f : films_finaux)
        if (enfants_a_trier(f, e.reglage.auto_enfants))
            ++c.a_trier;
    images_versionner(films_finaux, c.tables.images, virtuels);
    images_versionner(series_json, c.tables.images, virtuels);

    Json document = Json::object();
    document["version"] = 1;
    document["pc"] = e.nom_pc;
    document["outils"] = e.outils;
    document["films"] = std::move(films_finaux);
    document["series"] = std::move(series_json);
    document["souvenirs"] = std::move(albums_json);
    document["aVerifier"] = std::move(a_verifier);
    document["enfants"] = {{"auto", e.reglage.auto_enfants}};
    document["sagas"] = std::move(sagas);
    document["maj"] = coquille::maintenant_ms();
    c.document = std::move(document);
    return c;
}

} // namespace zizuze::mediatheque
