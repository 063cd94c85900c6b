#include "mediatheque/page/taches_page.hpp"

#include "coquille/systeme.hpp"
#include "mediatheque/requetes/dossiers_virtuels.hpp"
#include "outils_media/execution.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace zizuze::mediatheque {

using Json = nlohmann::json;

namespace {

TachePiste* tache_en_cours(std::vector<TachePiste>& taches, std::string_view id)
{
    auto it = std::find_if(taches.begin(), taches.end(),
                           [&](const TachePiste& t) { return t.id == id && t.etat == "encours"; });
    return it == taches.end() ? nullptr : &*it;
}

Json tache_pour_page(const TachePiste& t, std::uint64_t fait)
{
    return Json{{"id", t.id},
                {"langue", t.langue ? Json(*t.langue) : Json()},
                {"total", t.total},
                {"fait", fait},
                {"morceauS", DUREE_MORCEAU_S},
                {"dureeS", std::isfinite(t.dureeS) ? Json(t.dureeS) : Json()}};
}

// An accepted entry of a report, its times still relative to the chunk.
std::optional<SegmentTexte> segment_lu(const Json& e)
{
    if (!e.is_object())
        return std::nullopt;
    auto debut = e.find("debut");
    auto fin = e.find("fin");
    auto texte = e.find("texte");
    if (debut == e.end() || fin == e.end() || texte == e.end() || !debut->is_number() || !fin->is_number() ||
        !texte->is_string())
        return std::nullopt;
    const double d = debut->get<double>();
    const double f = fin->get<double>();
    if (!(d >= 0 && d <= SEGMENT_FIN_MAX_S && d <= f))
        return std::nullopt;
    return SegmentTexte{texte->get<std::string>(), d, std::min(f, SEGMENT_FIN_MAX_S)};
}

} // namespace

Json tache_page_suivante(ContexteMediatheque& contexte)
{
    auto etat = mediatheque_verrouiller(contexte);
    // A page that reloads resumes the task it had taken, from its first unreported chunk.
    for (const TachePiste& t : etat->taches)
        if (t.etat == "encours")
            return tache_pour_page(t, t.fait);
    if (TachePiste* t = tache_suivante(etat->taches))
        return tache_pour_page(*t, 0);
    return nullptr;
}

std::vector<std::string> tache_morceau_arguments(const std::filesystem::path& video, std::uint64_t audio,
                                                 std::uint64_t n)
{
    outils_media::Commande c("ffmpeg");
    c.arguments = {"-v", "error", "-ss", fmt::format("{}", static_cast<double>(n) * DUREE_MORCEAU_S), "-t", "120"};
    outils_media::ffmpeg_listes_blanches(c, outils_media::DEMUXEURS_VIDEO);
    c.arguments.insert(c.arguments.end(), {"-i", video.string(), "-map", fmt::format("0:a:{}", audio), "-vn", "-sn",
                                           "-ac", "1", "-ar", "16000", "-c:a", "pcm_s16le", "-f", "wav", "-"});
    return std::move(c.arguments);
}

std::expected<std::string, std::string> tache_page_morceau(ContexteMediatheque& contexte, std::string_view id,
                                                           std::uint64_t n)
{
    std::string chemin;
    std::uint64_t audio = 0;
    std::uint64_t total = 0;
    std::vector<coquille::DossierVirtuel> dossiers;
    std::filesystem::path ffmpeg;
    {
        auto etat = mediatheque_verrouiller(contexte);
        const TachePiste* t = tache_en_cours(etat->taches, id);
        if (!t)
            return std::unexpected(std::string("tâche inconnue"));
        chemin = t->chemin;
        audio = t->audio;
        total = t->total;
        dossiers = dossiers_virtuels(etat->dossiers);
        if (!etat->outils)
            return std::unexpected(std::string("ffmpeg absent"));
        ffmpeg = etat->outils->ffmpeg;
    } // ffmpeg runs without the library lock
    if (n >= total)
        return std::unexpected(std::string("morceau hors de la vidéo"));
    // The path comes from a phone's request: it must stay inside its shared folder.
    auto video = coquille::chemin_virtuel_verifie(dossiers, chemin);
    if (!video)
        return std::unexpected(std::string("vidéo introuvable"));
    outils_media::Commande c(ffmpeg, tache_morceau_arguments(*video, audio, n));
    return outils_media::outil_sortie(std::move(c), MORCEAU_LIMITE_S);
}

std::expected<Json, std::string> tache_page_segments(ContexteMediatheque& contexte, std::string_view id,
                                                     std::uint64_t n, const Json& segments)
{
    auto etat = mediatheque_verrouiller(contexte);
    TachePiste* t = tache_en_cours(etat->taches, id);
    if (!t)
        return std::unexpected(std::string("tâche inconnue"));
    if (n >= t->total)
        return std::unexpected(std::string("morceau hors de la vidéo"));
    if (!segments.is_array())
        return std::unexpected(std::string("segments attendus"));
    std::vector<SegmentTexte> lus;
    const std::size_t nombre = std::min(segments.size(), SEGMENTS_PAR_RAPPORT_MAX);
    lus.reserve(nombre);
    for (std::size_t i = 0; i < nombre; ++i)
        if (auto s = segment_lu(segments[i]))
            lus.push_back(std::move(*s));
    tache_morceau_recu(*t, n, lus);
    return Json{{"fait", t->fait}, {"total", t->total}};
}

void tache_page_echec(ContexteMediatheque& contexte, std::string_view id, std::string_view message)
{
    auto etat = mediatheque_verrouiller(contexte);
    auto it = std::find_if(etat->taches.begin(), etat->taches.end(), [&](const TachePiste& t) { return t.id == id; });
    if (it != etat->taches.end())
        tache_echouer(*it, message);
}

} // namespace zizuze::mediatheque
