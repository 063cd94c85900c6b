#include "mediatheque/requetes/reglages_dossiers.hpp"

#include "mediatheque/catalogue/chemins_bibliotheque.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/enregistrements/journal.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/mod/objets_video.hpp"
#include "mediatheque/mod/reconstruction.hpp"

#include "plateforme/ascii.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace zizuze::mediatheque {

using Json = nlohmann::json;

namespace {

// 32 hexadecimal digits, or "s" and 20.
bool id_titre_valide(const Json& v)
{
    if (id_media_valide(v))
        return true;
    if (!v.is_string())
        return false;
    const auto& s = v.get_ref<const std::string&>();
    return s.size() == 21 && s[0] == 's' && std::all_of(s.begin() + 1, s.end(), [](char c) { return plateforme::valeur_hexa(c) >= 0; });
}

std::vector<DossierListe> listes_de(const std::vector<DossierParcouru>& parcours)
{
    std::vector<DossierListe> l;
    l.reserve(parcours.size());
    for (const auto& d : parcours)
        l.push_back(construction::liste_de(d));
    return l;
}

std::vector<std::string> noms_dossiers(const EtatMediatheque& etat)
{
    std::vector<std::string> noms;
    for (const auto& d : etat.dossiers)
        noms.push_back(d.nom);
    return noms;
}

std::vector<std::string> arborescence(const EtatMediatheque& etat, const std::vector<DossierListe>& listes)
{
    return dossiers_arborescence(noms_dossiers(etat), listes);
}

std::uint64_t generation(ContexteMediatheque& contexte)
{
    return mediatheque_verrouiller(contexte)->generation;
}

Json reponse_generation(std::uint64_t n) { return Json{{"generation", n}, {"ok", true}}; }

} // namespace

std::expected<void, std::string> reglage_ajouter_dossier(ContexteMediatheque& contexte, const std::string& nom,
                                                         const std::string& nom_pc)
{
    return reglage_changer(contexte, nom_pc, [&](Reglage& reglage) -> std::expected<void, std::string> {
        auto enfants = reglage.enfants;
        enfants.push_back(nom);
        reglage.enfants = dossiers_normaliser(enfants);
        return {};
    });
}

std::expected<void, std::string> reglage_retirer_dossier(ContexteMediatheque& contexte, const std::string& nom)
{
    auto etat = mediatheque_verrouiller(contexte);
    mediatheque_charger(contexte.dossier, *etat);
    const std::string prefixe = nom + "/";
    auto dessous = [&](const std::string& p) { return p == nom || p.starts_with(prefixe); };
    std::erase_if(etat->reglage.famille, dessous);
    std::erase_if(etat->reglage.enfants, dessous);
    return reglage_enregistrer(contexte.dossier, etat->reglage);
}

Json telephone_dossiers_json(ContexteMediatheque& contexte)
{
    auto etat = mediatheque_verrouiller(contexte);
    mediatheque_charger(contexte.dossier, *etat);
    const auto listes = listes_de(etat->parcours);
    Json dossiers = Json::array();
    const auto& r = etat->reglage;
    for (const auto& chemin : arborescence(*etat, listes))
        dossiers.push_back(Json{{"chemin", chemin},
                                {"enfants", std::find(r.enfants.begin(), r.enfants.end(), chemin) != r.enfants.end()},
                                {"famille", std::find(r.famille.begin(), r.famille.end(), chemin) != r.famille.end()},
                                {"titres", taille_sous_dossier(listes, chemin)}});
    const auto* c = etat->catalogue.get();
    return Json{{"aTrier", c ? c->a_trier : 0},
                {"auto", r.auto_enfants},
                {"dossiers", std::move(dossiers)},
                {"nouveaux", c ? c->nouveaux : 0}};
}

ReponseTelephone telephone_regler_enfants(ContexteMediatheque& contexte, const Json& corps, bool proprietaire,
                                          const std::string& nom_pc)
{
    if (!corps.is_object())
        return refus(400, "objet JSON attendu");
    const Json* automatique = corps.contains("auto") ? &corps["auto"] : nullptr;
    const Json* dossiers = corps.contains("dossiers") ? &corps["dossiers"] : nullptr;
    const Json* titre = corps.contains("titre") ? &corps["titre"] : nullptr;
    if (automatique && !automatique->is_boolean())
        return refus(400, "auto : vrai ou faux");
    std::vector<std::string> textes;
    if (dossiers) {
        if (!dossiers->is_array() || dossiers->size() > 100)
            return refus(400, "dossiers : liste attendue (100 au plus)");
        for (const auto& d : *dossiers) {
            if (!d.is_string())
                return refus(400, "dossiers : textes attendus");
            textes.push_back(d.get<std::string>());
        }
    }
    std::string id;
    std::optional<bool> permis;
    if (titre) {
        if (!titre->is_object())
            return refus(400, "titre : objet attendu");
        const Json& i = membre_corps(*titre, "id");
        if (!id_titre_valide(i))
            return refus(400, "titre : identifiant invalide");
        id = i.get<std::string>();
        if (!titre->contains("permis"))
            return refus(400, "titre : permis vrai, faux ou null");
        const Json& p = (*titre)["permis"];
        if (p.is_boolean())
            permis = p.get<bool>();
        else if (!p.is_null())
            return refus(400, "titre : permis vrai, faux ou null");
    }
    if (!automatique && !dossiers && !titre)
        return refus(400, "rien à régler");
    if ((automatique || dossiers) && !proprietaire)
        return refus(403, "seulement depuis le téléphone du propriétaire");

    {
        auto etat = mediatheque_verrouiller(contexte);
        mediatheque_charger(contexte.dossier, *etat);
        if (dossiers) {
            const auto offerts = arborescence(*etat, listes_de(etat->parcours));
            for (const auto& t : textes)
                if (std::find(offerts.begin(), offerts.end(), t) == offerts.end())
                    return refus(400, "dossier inconnu");
        }
        auto& r = etat->reglage;
        if (titre) {
            const auto* c = etat->catalogue.get();
            if (!c || (!c->tables.medias.contains(id) && !c->series_ids.contains(id)))
                return refus(404, "titre inconnu");
            if (permis && !r.pour_enfants.contains(id) && r.pour_enfants.size() >= CHOIX_ENREGISTRES_MAX)
                return refus(507, "trop de choix enregistrés");
        }
        if (automatique)
            r.auto_enfants = automatique->get<bool>();
        if (dossiers)
            r.enfants = dossiers_normaliser(textes);
        if (titre) {
            if (permis)
                r.pour_enfants[id] = *permis;
            else
                r.pour_enfants.erase(id);
        }
        if (auto e = reglage_enregistrer(contexte.dossier, r); !e) {
            journaliser(fmt::format("médiathèque : réglage des enfants non enregistré : {}", e.error()));
            return refus(500, "réglage non enregistré");
        }
    }
    catalogue_reconstruire(contexte, nom_pc);
    return reponse_generation(generation(contexte));
}

ReponseTelephone telephone_regler_nature(ContexteMediatheque& contexte, const Json& corps, const std::string& nom_pc)
{
    const Json& media = membre_corps(corps, "media");
    if (!id_media_valide(media))
        return refus(400, "média invalide");
    const Json& nature = membre_corps(corps, "nature");
    std::optional<std::string> valeur;
    if (!nature.is_null()) {
        if (!nature.is_string())
            return refus(400, "nature inconnue");
        const auto& n = nature.get_ref<const std::string&>();
        if (n != "canon" && n != "mixte" && n != "horsSerie")
            return refus(400, "nature inconnue");
        valeur = n;
    }
    const std::string id = media.get<std::string>();
    {
        auto etat = mediatheque_verrouiller(contexte);
        mediatheque_charger(contexte.dossier, *etat);
        const auto* c = etat->catalogue.get();
        bool episode = false;
        if (c)
            for (const auto& saison : c->saisons_episodes)
                if (std::find(saison.begin(), saison.end(), id) != saison.end()) {
                    episode = true;
                    break;
                }
        if (!episode)
            return refus(404, "épisode inconnu");
        auto& natures = etat->reglage.natures;
        if (valeur && !natures.contains(id) && natures.size() >= CHOIX_ENREGISTRES_MAX)
            return refus(507, "trop de corrections");
        if (valeur)
            natures[id] = *valeur;
        else
            natures.erase(id);
        if (auto e = reglage_enregistrer(contexte.dossier, etat->reglage); !e)
            return refus(500, e.error());
    }
    catalogue_reconstruire(contexte, nom_pc);
    return reponse_generation(generation(contexte));
}

} // namespace zizuze::mediatheque
