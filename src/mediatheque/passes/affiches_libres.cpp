#include "mediatheque/passes/affiches_libres.hpp"

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "mediatheque/enregistrements/cache/cache_enrichi.hpp"
#include "mediatheque/enrichi/enrichi_textes.hpp"
#include "internet/internet.hpp"
#include "internet/internet_json.hpp"
#include "mediatheque/bases_en_ligne/wikidata.hpp"
#include "mediatheque/passes/image_telechargee.hpp"
#include "plateforme/ascii.hpp"

#include "mediatheque/passes/membres_json.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <expected>
#include <map>

namespace zizuze::mediatheque {

namespace {

using Json = nlohmann::json;
using namespace reponse;

constexpr std::size_t AUTEUR_MAX = 80;

// The Commons file name of every id that has one (the first met), or the failure.
std::expected<std::map<std::string, std::string>, std::string> fichiers_affiches(const std::vector<std::string>& ids)
{
    std::map<std::string, std::string> fichiers;
    for (const auto& requete : wikidata_sparql_requetes_affiches(ids)) {
        enrichi_attendre();
        auto reponse = internet::internet_get_json(wikidata_sparql_adresse(requete));
        if (!reponse)
            return std::unexpected(reponse.error());
        for (auto& [id, valeur] : wikidata_sparql_lire(*reponse, "p")) {
            constexpr std::string_view marque = "Special:FilePath/";
            auto p = valeur.find(marque);
            if (p == std::string::npos)
                continue;
            fichiers.emplace(id, coquille::texte_depuis_octets(
                                     plateforme::decoder_pourcent_octets(std::string_view(valeur).substr(p + marque.size()))));
        }
    }
    return fichiers;
}

std::expected<AfficheLibre, std::string> telecharger(const std::string& id, const std::string& fichier,
                                                     const std::filesystem::path& dossier)
{
    enrichi_attendre();
    auto reponse = internet::internet_get_json(std::string(commons_adresse_api) +
                                     "?format=json&formatversion=2&action=query&prop=imageinfo&iiprop=url%7Cextmetadata"
                                     "&iiurlwidth=600&titles=" +
                                     coquille::encoder_url("File:" + fichier));
    if (!reponse)
        return std::unexpected(reponse.error());
    const Json* info = premier(chemin(*reponse, {"query", "pages"}));
    info = info ? premier(chemin(*info, {"imageinfo"})) : nullptr;
    auto adresse = info ? texte(chemin(*info, {"thumburl"})) : std::nullopt;
    if (!adresse && info)
        adresse = texte(chemin(*info, {"url"}));
    if (!adresse)
        return std::unexpected(std::string("image Commons sans adresse"));

    AfficheLibre a;
    if (auto l = texte(chemin(*info, {"extmetadata", "LicenseShortName", "value"})))
        if (auto propre = texte_nettoyer(*l); !propre.empty())
            a.licence = propre;
    if (auto auteur = texte(chemin(*info, {"extmetadata", "Artist", "value"}))) {
        auto propre = texte_nettoyer(*auteur);
        std::replace(propre.begin(), propre.end(), '\n', ' ');
        if (auto coupe = texte_couper_mots(propre, AUTEUR_MAX); !coupe.empty())
            a.auteur = coupe;
    }
    a.page = texte(chemin(*info, {"descriptionurl"}));

    enrichi_attendre();
    auto image = internet::internet_get(*adresse, "image/jpeg,image/png", PLAFOND_IMAGE);
    if (!image)
        return std::unexpected(image.error());
    if (image->statut != 200)
        return std::unexpected("affiche Commons : HTTP " + std::to_string(image->statut));
    auto ext = extension_image(image->corps);
    if (!ext)
        return std::unexpected(std::string("affiche Commons : ni JPEG ni PNG"));
    auto destination = dossier / (id + "." + *ext);
    if (auto r = image_ecrire(destination, image->corps); !r)
        return std::unexpected(r.error());
    a.fichier = destination.string();
    a.le = coquille::maintenant_ms();
    return a;
}

} // namespace

void enrichi_affiches_libres(PasseReseau& passe, const std::vector<std::string>& ids,
                             const std::filesystem::path& dossier_images)
{
    auto fichiers = fichiers_affiches(ids);
    if (!fichiers) {
        std::fprintf(stderr, "médiathèque : affiches Wikidata : %s\n", fichiers.error().c_str());
        return;
    }
    for (const auto& id : ids) {
        if (arret_demande(passe))
            return;
        AfficheLibre resultat;
        if (auto it = fichiers->find(id); it != fichiers->end()) {
            if (auto a = telecharger(id, it->second, dossier_images))
                resultat = std::move(*a);
            else
                std::fprintf(stderr, "médiathèque : affiche Commons : %s\n", a.error().c_str());
        }
        if (!resultat.fichier)
            resultat.le = coquille::maintenant_ms();
        auto etat = mediatheque_verrouiller(passe.contexte);
        etat->cache.enrichi.affiches[id] = std::move(resultat);
    }
}

} // namespace zizuze::mediatheque
