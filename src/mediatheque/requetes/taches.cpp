#include "mediatheque/requetes/taches.hpp"

#include "coquille/systeme.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/enregistrements/journal.hpp"
#include "mediatheque/enregistrements/tache_piste_json.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"

#include <algorithm>

namespace zizuze::mediatheque {

using Json = nlohmann::json;

namespace {

std::optional<std::string> langue_lue(const Json& v)
{
    if (!v.is_string())
        return std::nullopt;
    const auto& s = v.get_ref<const std::string&>();
    if (s.size() != 2 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return std::nullopt;
    return s;
}

std::uint64_t rang_audio(const Json& v)
{
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return 0;
}

// The consent the phone showed: its version number, as an integer.
bool accord_valide(const Json& v)
{
    return (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) &&
           v.get<std::uint64_t>() == ACCORD_SOUS_TITRES_IA;
}

} // namespace

ReponseTelephone telephone_demander_tache(ContexteMediatheque& contexte, const Json& corps)
{
    if (!accord_valide(membre_corps(corps, "accord")))
        return refus(428, "accord pour les sous-titres IA absent");
    const Json& media_j = membre_corps(corps, "media");
    if (!id_media_valide(media_j))
        return refus(400, "média attendu");
    const std::string media = media_j.get<std::string>();
    std::string mode = "generer";
    if (const Json& m = membre_corps(corps, "mode"); m.is_string()) {
        mode = m.get<std::string>();
        if (mode != "generer" && mode != "recaler")
            return refus(400, "mode invalide");
    }
    const auto langue = langue_lue(membre_corps(corps, "langue"));

    std::string id;
    {
        auto etat = mediatheque_verrouiller(contexte);
        mediatheque_charger(contexte.dossier, *etat);
        if (!etat->outils)
            return refus(503, "ffmpeg absent sur le PC");
        if (!etat->catalogue)
            return refus(404, "média inconnu");
        const auto& tables = etat->catalogue->tables;
        auto it = tables.medias.find(media);
        if (it == tables.medias.end())
            return refus(404, "média inconnu");
        const std::string chemin = it->second;
        std::optional<std::string> piste;
        if (const Json& p = membre_corps(corps, "piste"); p.is_string())
            piste = p.get<std::string>();
        if (mode == "recaler" && (!piste || !tables.sous_titres.contains(*piste)))
            return refus(400, "sous-titre à recaler inconnu");
        for (const auto& t : etat->taches)
            if (t.media == media && t.mode == mode && t.langue == langue && tache_en_cours_ou_attente(t))
                return Json{{"tache", t.id}};
        const auto attente = std::count_if(etat->taches.begin(), etat->taches.end(),
                                           [](const TachePiste& t) { return t.etat == "attente"; });
        if (static_cast<std::size_t>(attente) >= TACHES_EN_ATTENTE_MAX)
            return refus(429, "trop de demandes en attente");
        auto e = etat->cache.videos.find(chemin);
        if (e == etat->cache.videos.end() || !e->second.sonde || !e->second.sonde->duree_s ||
            !(*e->second.sonde->duree_s > 0))
            return refus(409, "durée de la vidéo inconnue");
        const auto& sonde = *e->second.sonde;
        const std::uint64_t audio = rang_audio(membre_corps(corps, "audio"));
        if (audio >= sonde.audio.size())
            return refus(400, "piste audio inconnue");

        TachePiste t;
        t.id = coquille::jeton_hasard();
        t.media = media;
        t.mode = mode;
        t.etat = "attente";
        t.chemin = chemin;
        t.langue = langue;
        t.piste = piste;
        t.audio = audio;
        t.fait = 0;
        t.total = morceaux_pour_duree(*sonde.duree_s);
        t.dureeS = *sonde.duree_s;
        const auto maintenant = coquille::maintenant_ms();
        t.creeLe = maintenant;
        taches_purger(etat->taches, maintenant);
        id = t.id;
        etat->taches.push_back(std::move(t));
    }
    taches_signaler(contexte);
    return Json{{"tache", id}};
}

Json taches_json(ContexteMediatheque& contexte)
{
    auto etat = mediatheque_verrouiller(contexte);
    return Json{{"taches", tache_piste_json(etat->taches)}};
}

void taches_signaler(ContexteMediatheque& contexte)
{
    auto garde = contexte.rappel.verrouiller();
    if (garde.empoisonne()) {
        journaliser("médiathèque : rappel inutilisable : le rappel a échoué pendant un appel précédent");
        return;
    }
    if (*garde && **garde)
        (**garde)("mediatheque-taches");
}

} // namespace zizuze::mediatheque
