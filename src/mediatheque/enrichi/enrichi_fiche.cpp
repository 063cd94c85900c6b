#include "mediatheque/enrichi/enrichi_fiche.hpp"
#include "mediatheque/catalogue/ou_nul.hpp"
#include "mediatheque/enregistrements/json/membre.hpp"

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "mediatheque/enrichi/enrichi_textes.hpp"
#include "mediatheque/noms/genres.hpp"
#include "mediatheque/noms/noms_titres.hpp"
#include "plateforme/ascii.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

namespace zizuze::mediatheque {

namespace {

using Json = nlohmann::json;

constexpr std::string_view MOTS_ENFANTS[] = {"animation", "dessin anime", "dessins animes", "animated", "animacion",
                                             "animazione", "zeichentrick", "famil", "famig", "enfant",
                                             "children", "kids", "jeunesse"};

bool texte_egal(const Json& v, std::string_view t) { return v.is_string() && v.get_ref<const std::string&>() == t; }
bool texte_plein(const Json& v) { return v.is_string() && !v.get_ref<const std::string&>().empty(); }

void enregistrer_fichier(TableImages& images, const std::string& id, const std::string& fichier)
{
    images[id] = {SourceImage::Sorte::fichier_stocke, fichier, 0, true};
}

} // namespace

std::optional<std::string> fichier_existant(const std::optional<std::string>& chemin)
{
    if (!chemin)
        return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::exists(*chemin, ec) || ec)
        return std::nullopt;
    return chemin;
}

std::vector<std::string_view> tmdb_genres_cles(std::span<const std::uint64_t> ids)
{
    std::vector<std::string_view> r;
    for (auto id : ids) {
        switch (id) {
        case 28: r.push_back("action"); break;
        case 12: r.push_back("aventure"); break;
        case 16: r.push_back("animation"); break;
        case 35: r.push_back("comedie"); break;
        case 18: case 36: r.push_back("drame"); break;
        case 14: r.push_back("fantastique"); break;
        case 878: r.push_back("sf"); break;
        case 27: r.push_back("horreur"); break;
        case 53: case 9648: r.push_back("thriller"); break;
        case 80: r.push_back("policier"); break;
        case 10749: r.push_back("romance"); break;
        case 10751: case 10762: r.push_back("famille"); break;
        case 99: r.push_back("documentaire"); break;
        case 10752: case 10768: r.push_back("guerre"); break;
        case 37: r.push_back("western"); break;
        case 10759: r.push_back("action"); r.push_back("aventure"); break;
        case 10765: r.push_back("sf"); r.push_back("fantastique"); break;
        default: break;
        }
    }
    return r;
}

const Intrigue* enrichi_candidat(const std::map<std::string, Intrigue>& intrigues, std::string_view wikidata,
                                 std::span<const std::string> langues)
{
    auto chercher = [&](const std::string& langue) -> const Intrigue* {
        auto it = intrigues.find(std::string(wikidata) + ":" + langue);
        return it == intrigues.end() ? nullptr : &it->second;
    };
    for (const auto& l : langues)
        if (auto i = chercher(l); i && i->court)
            return i;
    for (const auto& l : langues)
        if (auto i = chercher(l))
            return i;
    return nullptr;
}

bool enrichi_correspond(const Importe& importe, const std::optional<std::string>& imdb,
                        std::span<const std::string> titres, std::optional<std::uint16_t> annee)
{
    if (imdb && importe.imdb)
        return plateforme::minuscules_ascii(*imdb) == plateforme::minuscules_ascii(*importe.imdb);
    if (annee && importe.annee && (*annee > *importe.annee ? *annee - *importe.annee : *importe.annee - *annee) > 1)
        return false;
    for (const auto& t : titres)
        if ((importe.titre && titres_similarite(t, *importe.titre) >= 0.6f) ||
            (importe.titre_original && titres_similarite(t, *importe.titre_original) >= 0.6f))
            return true;
    return false;
}

bool resume_ia_correspond(std::string_view cle, bool film, const Json& entree)
{
    if (membre(entree, "famille") == Json(true))
        return false;
    const auto& wd = membre(entree, "wikidata");
    const auto& titre = membre(entree, "titre");
    const auto& a = membre(entree, "annee");
    std::optional<std::uint32_t> annee;
    if (a.is_number_unsigned() && a.get<std::uint64_t>() <= UINT32_MAX)
        annee = a.get<std::uint32_t>();
    else if (a.is_number_integer() && a.get<std::int64_t>() >= 0 && a.get<std::int64_t>() <= UINT32_MAX)
        annee = static_cast<std::uint32_t>(a.get<std::int64_t>());
    return tmdb_cle_recherche(film, wd.is_string() ? std::optional<std::string>(wd.get<std::string>()) : std::nullopt,
                              titre.is_string() ? titre.get_ref<const std::string&>() : std::string_view(),
                              annee) == cle;
}

void enrichi_fiche(Json& entree, TableImages& images, const SourcesFiche& sources)
{
    enrichi_fiche(entree, images, sources, coquille::langue_systeme());
}

void enrichi_fiche(Json& entree, TableImages& images, const SourcesFiche& s, std::string_view langue)
{
    if (!entree.is_object())
        return;
    const auto* tmdb = s.tmdb;
    const auto& source_infos = membre(entree, "sourceInfos");

    // 1. Genres from TMDB, unless the user or a .nfo said otherwise.
    if (tmdb && !tmdb->genres.empty() && !texte_egal(source_infos, "correction") && !texte_egal(source_infos, "nfo")) {
        auto cles = tmdb_genres_cles(tmdb->genres);
        auto libelles = genres_libelles_retenus(cles, langue);
        if (!libelles.empty()) {
            for (const auto& l : libelles) {
                const auto plie = coquille::texte_sans_accents(l);
                if (std::any_of(std::begin(MOTS_ENFANTS), std::end(MOTS_ENFANTS),
                                [&](std::string_view m) { return plie.find(m) != std::string::npos; }))
                    entree["jeunesse"] = true;
            }
            entree["genres"] = std::move(libelles);
        }
    }

    // 2. Synopsis.
    if (texte_egal(membre(entree, "sourceResume"), "nfo")) {
    } else if (tmdb && tmdb->resume && !tmdb->resume->empty()) {
        entree["synopsis"] = *tmdb->resume;
        entree["resumeCourt"] = nullptr;
        entree["sourceResume"] = "tmdb";
        entree["lienResume"] = nullptr;
        entree["langueResume"] = ou_nul(tmdb->langue);
        entree["resumeIntrigue"] = nullptr;
    } else if (s.importe && s.importe->resume) {
        entree["synopsis"] = *s.importe->resume;
        entree["resumeCourt"] = nullptr;
        entree["sourceResume"] = "importe";
        entree["lienResume"] = nullptr;
    } else if (s.intrigue && s.intrigue->court) {
        entree["synopsis"] = ou_nul(s.intrigue->complet);
        entree["resumeCourt"] = *s.intrigue->court;
        entree["sourceResume"] = "wikipedia";
        entree["lienResume"] = ou_nul(s.intrigue->lien);
        entree["langueResume"] = ou_nul(s.intrigue->langue);
        entree["resumeIntrigue"] = true;
    } else if (texte_plein(membre(entree, "synopsis"))) {
    } else if (s.resume_ia) {
        entree["synopsis"] = *s.resume_ia;
        entree["resumeCourt"] = nullptr;
        entree["sourceResume"] = "ia";
        entree["lienResume"] = nullptr;
    }
    if (membre(entree, "resumeCourt").is_null() && texte_plein(membre(entree, "synopsis")))
        entree["resumeCourt"] = resume_court(entree["synopsis"].get_ref<const std::string&>());
    if (texte_egal(membre(entree, "sourceResume"), "wikipedia"))
        entree["licenceResume"] = "CC BY-SA 4.0";

    // 3. Poster: a picture beside the video stays; a frame of the video gives way to a file.
    const auto& affiche = membre(entree, "affiche");
    const std::string id_affiche = affiche.is_string() ? affiche.get<std::string>() : std::string();
    if (membre(entree, "afficheMaison") == Json(false)) {
        entree["sourceAffiche"] = "dossier";
    } else {
        std::optional<std::string> fichier;
        const char* source = "maison";
        if ((fichier = fichier_existant(tmdb ? tmdb->affiche : std::nullopt)))
            source = "tmdb";
        else if ((fichier = fichier_existant(s.importe ? s.importe->affiche : std::nullopt)))
            source = "importe";
        else if ((fichier = fichier_existant(s.affiche_libre ? s.affiche_libre->fichier : std::nullopt)))
            source = "commons";
        if (fichier) {
            enregistrer_fichier(images, id_affiche, *fichier);
            entree["afficheMaison"] = false;
        }
        entree["sourceAffiche"] = source;
        if (fichier && std::string_view(source) == "commons") {
            std::vector<std::string> morceaux;
            if (s.affiche_libre->auteur)
                morceaux.push_back(*s.affiche_libre->auteur);
            if (s.affiche_libre->licence)
                morceaux.push_back(*s.affiche_libre->licence);
            std::string credit;
            for (const auto& m : morceaux)
                credit += (credit.empty() ? "" : " · ") + m;
            entree["creditAffiche"] = credit.empty() ? "Wikimedia Commons" : credit + " · Wikimedia Commons";
        }
    }

    // 4. Backdrop: only a frame of the video is replaced.
    if (const auto& fond = membre(entree, "fond"); fond.is_string()) {
        auto it = images.find(fond.get<std::string>());
        if (it != images.end() && it->second.sorte == SourceImage::Sorte::image_video) {
            if (auto f = fichier_existant(tmdb ? tmdb->fond : std::nullopt)) {
                enregistrer_fichier(images, it->first, *f);
                entree["donneesTmdb"] = true;
            } else if (auto g = fichier_existant(s.importe ? s.importe->fond : std::nullopt)) {
                enregistrer_fichier(images, it->first, *g);
            }
        }
    }

    // 5. Cast with photos.
    if (tmdb && !tmdb->acteurs.empty()) {
        Json liste;
        bool de_tmdb = false;
        if (texte_egal(source_infos, "nfo") && membre(entree, "acteurs").is_array() && !entree["acteurs"].empty()) {
            liste = entree["acteurs"];
        } else {
            liste = Json::array();
            for (const auto& a : tmdb->acteurs)
                liste.push_back({{"nom", a.nom}, {"role", ou_nul(a.role)}});
            de_tmdb = true;
        }
        const auto& id = membre(entree, "id");
        const std::string id_entree = id.is_string() ? id.get<std::string>() : std::string();
        bool photo_donnee = false;
        for (std::size_t n = 0; n < liste.size(); ++n) {
            auto& o = liste[n];
            const auto& nom = membre(o, "nom");
            if (!nom.is_string())
                continue;
            const auto voulu = noms_normaliser(nom.get_ref<const std::string&>());
            const ActeurTmdb* acteur = nullptr;
            for (const auto& a : tmdb->acteurs)
                if (noms_normaliser(a.nom) == voulu) {
                    acteur = &a;
                    break;
                }
            if (auto photo = fichier_existant(acteur ? acteur->photo : std::nullopt)) {
                const auto image = id_entree + ".p" + std::to_string(n);
                enregistrer_fichier(images, image, *photo);
                o["photo"] = image;
                photo_donnee = true;
            } else {
                o.erase("photo");
            }
        }
        entree["acteurs"] = std::move(liste);
        if (de_tmdb || photo_donnee)
            entree["donneesTmdb"] = true;
    }

    // 6. Attribution.
    if (texte_egal(membre(entree, "sourceResume"), "tmdb") || texte_egal(membre(entree, "sourceAffiche"), "tmdb"))
        entree["donneesTmdb"] = true;
}

} // namespace zizuze::mediatheque
