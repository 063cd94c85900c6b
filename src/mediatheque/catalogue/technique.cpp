#include "mediatheque/catalogue/technique.hpp"
#include "mediatheque/catalogue/ou_nul.hpp"

#include "mediatheque/noms/noms_langues.hpp"
#include "caracteres/unicode.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zizuze::mediatheque {

namespace {

using Json = nlohmann::json;

} // namespace

std::uint64_t secondes_arrondies(double s)
{
    if (std::isnan(s))
        return 0;
    const double r = std::trunc(s + std::copysign(0.49999999999999994, s));
    if (r <= 0)
        return 0;
    if (r >= 18446744073709551615.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(r);
}

Json entree_technique_json(std::string_view media, std::string_view nom_fichier, const NomAnalyse& nom,
                           const std::optional<SondeEnregistree>& sonde, std::string_view chemin_video,
                           const DossierListe& dossier, TablesCatalogue& tables)
{
    const std::string video_chemin(chemin_video);
    std::size_t compteur = 0;
    auto nouvel_id = [&] { return std::string(media) + ".s" + std::to_string(compteur++); };
    Json sous_titres = Json::array();

    auto voisins = noms_suffixe_sous_titre(dossier.fichiers, noms_sans_extension(nom_fichier));
    if (voisins.size() >= 2)
        std::stable_sort(voisins.begin(), voisins.end(), [](const SousTitreVoisin& a, const SousTitreVoisin& b) {
            if (a.produit != b.produit)
                return !a.produit;
            return caracteres::minuscules(a.fichier) < caracteres::minuscules(b.fichier);
        });
    for (const auto& v : voisins) {
        const auto id = nouvel_id();
        const auto p = chemin_relatif_joindre(dossier.chemin, v.fichier);
        tables.sous_titres[id] = {p, std::nullopt};
        const auto bas = caracteres::minuscules(v.fichier);
        if (bas.ends_with(".ass") || bas.ends_with(".ssa"))
            tables.incrustations[id] = {SourceIncrustation::Sorte::fichier_ass, p, 0};
        sous_titres.push_back({{"id", id},
                               {"lang", ou_nul(v.langue)},
                               {"origine", v.produit ? "ia" : "fichier"},
                               {"recale", v.recale},
                               {"force", v.force},
                               {"malentendants", v.malentendants},
                               {"lisible", true}});
    }

    if (sonde)
        for (std::size_t i = 0; i < sonde->integres.size(); ++i) {
            const auto& piste = sonde->integres[i];
            const auto id = nouvel_id();
            if (piste.texte)
                tables.sous_titres[id] = {video_chemin, piste.index};
            // The ASS track is named by its rank among the subtitle tracks: that is what the
            // burning filter takes.
            if (piste.codec == "ass" || piste.codec == "ssa")
                tables.incrustations[id] = {SourceIncrustation::Sorte::flux_ass, video_chemin, i};
            else if (!piste.texte)
                tables.incrustations[id] = {SourceIncrustation::Sorte::flux_image, video_chemin, piste.index};
            Json o = {{"id", id},
                      {"lang", ou_nul(piste.langue)},
                      {"titre", ou_nul(piste.titre)},
                      {"origine", "integre"},
                      {"force", piste.force},
                      {"malentendants", piste.malentendants},
                      {"lisible", piste.texte},
                      {"format", ou_nul(piste.format)}};
            if (piste.effets.value_or(false))
                o["effets"] = true;
            sous_titres.push_back(std::move(o));
        }

    tables.medias[std::string(media)] = video_chemin;

    Json audio = Json::array();
    Json video;
    Json chapitres = Json::array();
    Json duree, conteneur;
    if (sonde) {
        // One language key for audio tracks everywhere ("langue", as in the probe records),
        // so that the versions of a duplicate keep their languages.
        for (const auto& a : sonde->audio)
            audio.push_back({{"rang", a.rang},
                             {"langue", ou_nul(a.langue)},
                             {"titre", ou_nul(a.titre)},
                             {"canaux", ou_nul(a.canaux)},
                             {"codec", ou_nul(a.codec)},
                             {"profil", ou_nul(a.profil)},
                             {"defaut", a.defaut},
                             {"audiodescription", a.audiodescription}});
        if (sonde->video)
            video = {{"codec", ou_nul(sonde->video->codec)},   {"profil", ou_nul(sonde->video->profil)},
                     {"bits", ou_nul(sonde->video->bits)},     {"largeur", ou_nul(sonde->video->largeur)},
                     {"hauteur", ou_nul(sonde->video->hauteur)}, {"hdr", ou_nul(sonde->video->hdr)}};
        for (const auto& c : sonde->chapitres)
            chapitres.push_back({{"t", secondes_arrondies(c.debut)}, {"titre", ou_nul(c.titre)}});
        if (sonde->duree_s)
            duree = secondes_arrondies(*sonde->duree_s);
        conteneur = ou_nul(sonde->conteneur);
    }

    return {{"id", media},
            {"nomFichier", nom_fichier},
            {"dureeS", std::move(duree)},
            {"sousTitres", std::move(sous_titres)},
            {"audio", std::move(audio)},
            {"video", std::move(video)},
            {"chapitres", std::move(chapitres)},
            {"conteneur", std::move(conteneur)},
            {"lu",
             {{"titre", nom.titre},
              {"annee", ou_nul(nom.annee)},
              {"langues", ou_nul(nom.langue)},
              {"qualite", ou_nul(nom.resolution)}}}};
}

} // namespace zizuze::mediatheque
