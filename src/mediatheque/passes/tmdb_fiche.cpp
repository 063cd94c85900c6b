#include "mediatheque/passes/tmdb_fiche.hpp"

#include "coquille/texte.hpp"
#include "internet/internet.hpp"
#include "mediatheque/enrichi/enrichi_textes.hpp"
#include "mediatheque/passes/image_telechargee.hpp"
#include "mediatheque/passes/membres_json.hpp"
#include "plateforme/ascii.hpp"
#include "caracteres/unicode.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace zizuze::mediatheque {

namespace {

using Json = nlohmann::json;
using namespace reponse;


double nombre(const Json* j)
{
    return j && j->is_number() ? j->get<double>() : 0.0;
}

std::string rogne(std::string_view t)
{
    return std::string(coquille::rogner(t));
}

// Elements sorted by "order" (non-negative integers first, stable).
std::vector<const Json*> par_ordre(const Json* tableau)
{
    std::vector<const Json*> r;
    if (!tableau || !tableau->is_array())
        return r;
    for (const auto& e : *tableau)
        r.push_back(&e);
    std::stable_sort(r.begin(), r.end(), [](const Json* a, const Json* b) {
        auto cle = [](const Json* e) { return entier(membre(*e, "order")).value_or(std::numeric_limits<std::uint64_t>::max()); };
        return cle(a) < cle(b);
    });
    return r;
}

std::filesystem::path avec_lettre(const std::filesystem::path& dossier, bool film, std::uint64_t id, char lettre)
{
    return dossier / (std::string(film ? "film" : "serie") + "-" + std::to_string(id) + "-" + lettre);
}

} // namespace

bool tmdb_chemin_image_valide(std::string_view chemin)
{
    if (!chemin.starts_with("/"))
        return false;
    chemin.remove_prefix(1);
    auto point = chemin.find('.');
    if (point == std::string_view::npos || point == 0 || point > 64)
        return false;
    auto nom = chemin.substr(0, point);
    auto ext = chemin.substr(point + 1);
    bool nom_ok = std::all_of(nom.begin(), nom.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    return nom_ok && (ext == "jpg" || ext == "jpeg" || ext == "png");
}

std::optional<std::string> tmdb_image_choisir(const Json& images, std::optional<std::string_view> langue)
{
    if (!images.is_array())
        return std::nullopt;
    std::optional<std::string> choisi;
    double meilleur = 0;
    for (const auto& i : images) {
        const Json* l = membre(i, "iso_639_1");
        bool correspond = langue ? (l && l->is_string() && l->get<std::string>() == *langue) : !(l && l->is_string());
        auto chemin = texte(i, "file_path");
        if (!correspond || !chemin || !tmdb_chemin_image_valide(*chemin))
            continue;
        double vote = nombre(membre(i, "vote_average"));
        if (!choisi || vote >= meilleur) {
            choisi = chemin;
            meilleur = vote;
        }
    }
    return choisi;
}

std::optional<std::string> tmdb_resume(const Json& details)
{
    auto resume = texte(details, "overview");
    if (!resume)
        return std::nullopt;
    auto propre = texte_nettoyer(*resume);
    if (caracteres::nb_caracteres(propre) < 20)
        return std::nullopt;
    return propre;
}

std::optional<std::string> tmdb_classification(const Json& details, std::string_view pays)
{
    const Json* dates = membre(details, "release_dates");
    const Json* resultats = dates ? membre(*dates, "results") : nullptr;
    if (!resultats || !resultats->is_array())
        return std::nullopt;
    for (const auto& r : *resultats) {
        if (texte(r, "iso_3166_1") != std::optional<std::string>(pays))
            continue;
        const Json* sorties = membre(r, "release_dates");
        if (sorties && sorties->is_array())
            for (const auto& s : *sorties)
                if (auto c = texte(s, "certification"); c && !rogne(*c).empty())
                    return rogne(*c);
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<ActeurTmdb> tmdb_acteurs(const Json& details)
{
    std::vector<ActeurTmdb> acteurs;
    const Json* credits = membre(details, "credits");
    for (const Json* e : par_ordre(credits ? membre(*credits, "cast") : nullptr)) {
        if (acteurs.size() == 10)
            break;
        auto nom = texte(*e, "name");
        if (!nom)
            continue;
        auto n = rogne(*nom);
        if (n.empty() || caracteres::nb_caracteres(n) > 80)
            continue;
        ActeurTmdb a{n, std::nullopt, std::nullopt};
        if (auto role = texte(*e, "character"); role && !rogne(*role).empty())
            a.role = std::string(coquille::premiers_caracteres(rogne(*role), 80));
        if (auto photo = texte(*e, "profile_path"); photo && tmdb_chemin_image_valide(*photo))
            a.photo = photo;
        acteurs.push_back(std::move(a));
    }
    return acteurs;
}

std::expected<std::filesystem::path, std::string> tmdb_image_telecharger(std::string_view chemin, std::string_view taille,
                                                                         const std::filesystem::path& destination)
{
    if (!tmdb_chemin_image_valide(chemin))
        return std::unexpected(std::string("chemin d'image refusé"));
    auto reponse = internet::internet_get(std::string(tmdb_base_images) + "/" + std::string(taille) + std::string(chemin),
                                "image/jpeg,image/png", PLAFOND_IMAGE);
    if (!reponse)
        return std::unexpected(reponse.error());
    if (reponse->statut != 200)
        return std::unexpected("image TMDB : HTTP " + std::to_string(reponse->statut));
    auto ext = extension_image(reponse->corps);
    if (!ext)
        return std::unexpected(std::string("image TMDB : ni JPEG ni PNG"));
    auto final_ = destination;
    final_.replace_extension(*ext);
    if (auto r = image_ecrire(final_, reponse->corps); !r)
        return std::unexpected(r.error());
    return final_;
}

std::expected<FicheTmdb, ErreurTmdb> tmdb_fiche_construire(const Json& d, bool film, std::uint64_t id,
                                                           std::string_view origine, std::uint64_t lu_le,
                                                           const std::string& cle,
                                                           const std::filesystem::path& dossier_images,
                                                           const std::atomic<bool>* arret)
{
    FicheTmdb f;
    f.tmdb = id;
    f.origine = std::string(origine);
    f.le = lu_le;
    f.version = VERSION_FICHE_TMDB;

    if (auto r = tmdb_resume(d)) {
        f.resume = std::move(r);
        f.langue = "fr";
    } else {
        auto chemin = std::string(film ? "/movie/" : "/tv/") + std::to_string(id);
        auto anglais = tmdb_requete_attendre(cle, chemin, {{"language", "en-US"}}, arret);
        if (auto* e = std::get_if<ErreurTmdb>(&anglais))
            return std::unexpected(*e);
        if (auto* j = std::get_if<Json>(&anglais))
            if (auto r = tmdb_resume(*j)) {
                f.resume = std::move(r);
                f.langue = "en";
            }
    }

    const Json* images = membre(d, "images");
    std::optional<std::string> affiche = images ? tmdb_image_choisir(membre(*images, "posters") ? *membre(*images, "posters") : Json(), "fr") : std::nullopt;
    if (!affiche)
        if (auto p = texte(d, "poster_path"); p && tmdb_chemin_image_valide(*p))
            affiche = p;
    std::optional<std::string> fond;
    if (auto p = texte(d, "backdrop_path"); p && tmdb_chemin_image_valide(*p))
        fond = p;
    else if (images && membre(*images, "backdrops"))
        fond = tmdb_image_choisir(*membre(*images, "backdrops"), std::nullopt);

    f.acteurs = tmdb_acteurs(d);
    if (const Json* genres = membre(d, "genres"); genres && genres->is_array())
        for (const auto& g : *genres)
            if (auto gid = entier(membre(g, "id")); gid && f.genres.size() < 12)
                f.genres.push_back(*gid);

    if (film) {
        if (auto fr = tmdb_classification(d, "FR")) {
            auto c = plateforme::minuscules_ascii(*fr);
            f.tous_publics = c == "u" || c == "tp";
        } else {
            f.tous_publics = tmdb_classification(d, "US") == std::optional<std::string>("G");
        }
    }
    if (auto t = texte(d, film ? "title" : "name"); t && !rogne(*t).empty())
        f.titre = rogne(*t);

    auto telecharger = [&](const std::optional<std::string>& chemin, std::string_view taille, char lettre,
                           std::optional<std::string>& champ) {
        if (!chemin)
            return;
        auto r = tmdb_image_telecharger(*chemin, taille, avec_lettre(dossier_images, film, id, lettre));
        if (r)
            champ = r->string();
        else
            std::fprintf(stderr, "médiathèque : image TMDB : %s\n", r.error().c_str());
    };
    telecharger(affiche, "w500", 'a', f.affiche);
    telecharger(fond, "w1280", 'f', f.fond);

    const auto personnes = dossier_images / "personnes";
    for (auto& a : f.acteurs) {
        if (!a.photo)
            continue;
        std::string souche = *a.photo;
        souche.erase(0, souche.find_first_not_of('/'));
        souche = souche.substr(0, souche.find('.'));
        std::optional<std::string> photo;
        for (auto ext : {".jpg", ".png"})
            if (std::error_code ec; std::filesystem::exists(personnes / (souche + ext), ec)) {
                photo = (personnes / (souche + ext)).string();
                break;
            }
        if (!photo) {
            if (auto r = tmdb_image_telecharger(*a.photo, "w185", personnes / souche))
                photo = r->string();
            else
                std::fprintf(stderr, "médiathèque : photo TMDB : %s\n", r.error().c_str());
        }
        a.photo = std::move(photo);
    }
    return f;
}

} // namespace zizuze::mediatheque
