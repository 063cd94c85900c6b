#include "lecteur/flux/schema.hpp"

#include <charconv>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "cadre/application.hpp"
#include "cadre/url.hpp"
#include "coquille/site.hpp"
#include "lecteur/commandes.hpp"
#include "lecteur/encodeurs.hpp"
#include "lecteur/etat.hpp"
#include "lecteur/flux/conversions.hpp"
#include "lecteur/flux/playlist.hpp"
#include "lecteur/mkv.hpp"
#include "lecteur/preparation.hpp"
#include "lecteur/videos_des_fenetres.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::lecteur {

namespace fs = std::filesystem;
using coquille::ReponseLocale;

namespace {

constexpr std::string_view TYPE_PLAYLIST = "application/vnd.apple.mpegurl";

std::optional<std::uint64_t> nombre_borne(std::string_view t, std::uint64_t max)
{
    if (t.empty())
        return std::nullopt;
    std::uint64_t v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || v > max)
        return std::nullopt;
    return v;
}

std::vector<std::uint8_t> octets_de(std::string_view t) { return {t.begin(), t.end()}; }

// An answer of the HLS route: type, length, no-store, the site's origin.
ReponseLocale reponse_flux(std::uint16_t statut, std::string_view type, std::vector<std::uint8_t> corps)
{
    ReponseLocale r;
    r.statut = statut;
    r.entetes = {{"Content-Type", std::string(type)},
                 {"Content-Length", std::to_string(corps.size())},
                 {"Cache-Control", "no-store"},
                 {"Access-Control-Allow-Origin", coquille::origine_du_site()}};
    r.corps = std::move(corps);
    return r;
}

ReponseLocale reponse_texte(std::uint16_t statut, std::string_view t) { return reponse_flux(statut, "text/plain", octets_de(t)); }

ReponseLocale route_fichier(const fs::path& fichier, const cadre::RequeteHttp& requete)
{
    const auto& verifier = videos_des_fenetres().verifier;
    if (!verifier) {
        journal_lecteur("lecteur vidéo : aucune vérification des vidéos");
        return coquille::reponse_locale(404);
    }
    auto v = verifier(fichier);
    if (!v) {
        journal_lecteur("lecteur vidéo : " + v.error());
        return coquille::reponse_locale(404);
    }
    const auto taille = v->taille;
    auto plage_entete = cadre::entete_requete(requete, "range");
    if (plage_entete && !cadre::entete_lisible(*plage_entete))
        plage_entete.reset();
    auto plage = coquille::lire_plage_octets(plage_entete, taille);
    if (!plage) {
        ReponseLocale r;
        r.statut = 416;
        r.entetes = {{"Content-Range", fmt::format("bytes */{}", taille)},
                     {"Access-Control-Allow-Origin", coquille::origine_du_site()}};
        return r;
    }
    auto lu = coquille::lire_tranche(fichier, plage->debut, plage->fin);
    if (!lu) {
        journal_lecteur(fmt::format("lecteur vidéo : plage {}-{} illisible : {}", plage->debut, plage->fin, lu.error()));
        return coquille::reponse_locale(500);
    }
    ReponseLocale r;
    r.statut = 206;
    r.entetes = {{"Content-Type", v->type_mime},
                 {"Accept-Ranges", "bytes"},
                 {"Content-Range", fmt::format("bytes {}-{}/{}", plage->debut, plage->fin - 1, taille)},
                 {"Content-Length", std::to_string(lu->size())},
                 {"Cache-Control", "no-store"},
                 {"Access-Control-Allow-Origin", coquille::origine_du_site()},
                 {"Access-Control-Expose-Headers", "Content-Range, Content-Length, Accept-Ranges"}};
    r.corps = std::move(*lu);
    return r;
}

std::expected<std::vector<std::uint8_t>, std::string> lire_entier(const fs::path& f)
{
    std::error_code ec;
    const auto taille = fs::file_size(f, ec);
    if (ec)
        return std::unexpected(ec.message());
    std::vector<std::uint8_t> tout(taille);
    auto n = coquille::lire_a_position(f, 0, tout);
    if (!n)
        return std::unexpected(n.error());
    tout.resize(*n);
    return tout;
}

ReponseLocale route_flux(const cadre::Application& appli, const std::string& id, const fs::path& fichier,
                         const std::vector<std::string_view>& parties)
{
    if (parties[0] != id)
        return coquille::reponse_locale(403);
    auto variante = lire_variante(parties[2]);
    auto nom = lire_nom_flux(parties[3]);
    if (!variante || !nom)
        return reponse_flux(404, "text/plain", {});
    auto lecteur = appli.etat<Lecteur>();
    if (!lecteur)
        return reponse_texte(503, "lecteur absent");
    return flux_repondre(lecteur, id, fichier, *variante, *nom, cadre_de(appli, id));
}

// H.264 profiles that are 8-bit 4:2:0 by definition (Baseline, Main, Extended, High): the
// ones a page decodes, as the probe's profile check lets through.
bool profil_avc_lisible(std::optional<std::uint8_t> profil)
{
    return profil == 66 || profil == 77 || profil == 88 || profil == 100;
}

// A copy asked for before its file was prepared (the file's first session): the Matroska
// header, read in a fraction of a millisecond, gives the cut list and the audio track, so
// ffmpeg starts beside the probe instead of after it. The probe then has the last word.
std::optional<SourceConversion> copie_anticipee(Lecteur& lecteur, const std::string& id, const fs::path& fichier,
                                                const VarianteFlux& variante)
{
    if (variante.lettre != 'r' || variante.image || lecture_de_fenetre(lecteur, id, fichier))
        return std::nullopt;
    auto m = mkv_resume(fichier);
    if (!m || !m->duree || !m->cues)
        return std::nullopt;
    const auto video = std::ranges::find(m->pistes, 1u, &PisteMkv::type);
    if (video == m->pistes.end() || video->codec != "V_MPEG4/ISO/AVC" || !profil_avc_lisible(video->profil_avc))
        return std::nullopt;
    SourceConversion s;
    s.chemin = fichier;
    s.duree_s = *m->duree;
    s.coupures = flux_instants_avant(m->cues, *m->duree);
    if (!s.coupures)
        return std::nullopt;
    // The probe reads the same duration to the microsecond: the cut list must not hang on
    // that last digit.
    for (double ecart : {-1e-3, 1e-3}) {
        auto voisine = flux_instants_avant(m->cues, *m->duree + ecart);
        if (!voisine || *voisine != *s.coupures)
            return std::nullopt;
    }
    unsigned rang = 0;
    for (const auto& p : m->pistes) {
        if (p.type != 2 || rang++ != variante.audio)
            continue;
        s.piste_audio = p.codec.starts_with("A_AAC") ? "aac" : p.codec == "A_MPEG/L3" ? "mp3" : p.codec;
        s.canaux = static_cast<std::uint32_t>(std::min<std::uint64_t>(p.canaux.value_or(1), 64)); // 1 when left out
    }
    if (variante.audio > 0 && !s.piste_audio)
        return std::nullopt;
    s.audio_compatible = true;
    return s;
}

// A header's copy whose segments need nothing from the probe: its audio, if any, is copied
// (a track made again takes its channels from the probe, which may hear other than the
// header says).
bool copie_sans_sonde(const SourceConversion& s) { return !s.piste_audio || *s.piste_audio == "aac" || *s.piste_audio == "mp3"; }

// What the prepared file gives the route for this variant, or the answer that refuses it.
std::expected<SourceConversion, ReponseLocale> source_preparee(const Lecture& l, const VarianteFlux& variante)
{
    const DureeLecture duree = lecture_duree(l);
    if (!duree.duree)
        return std::unexpected(reponse_texte(409, "durée inconnue"));
    double d = *duree.duree;
    if (duree.en_cours) {
        d = std::floor(d / SECONDES_MORCEAU) * SECONDES_MORCEAU;
        if (!(d > 0))
            return std::unexpected(reponse_texte(409, "début du fichier pas encore parcouru"));
    }
    const auto& pistes = l.sonde.audio;
    if (variante.audio > 0 && variante.audio >= pistes.size())
        return std::unexpected(reponse_texte(404, "piste audio inconnue"));
    Coupures coupures;
    if (variante.lettre == 'r') {
        if (!l.coupures)
            return std::unexpected(reponse_texte(409, "remux impossible pour ce fichier"));
        coupures = l.coupures;
    }
    if (variante.image) {
        const bool trouvee = std::ranges::any_of(
            l.sonde.integres, [&](const auto& p) { return p.index == *variante.image && !p.texte; });
        if (!trouvee)
            return std::unexpected(reponse_texte(404, "piste de sous-titres en images inconnue"));
    }
    SourceConversion source;
    source.chemin = l.chemin;
    source.duree_s = d;
    source.coupures = coupures;
    if (variante.audio < pistes.size()) {
        source.piste_audio = pistes[variante.audio].codec;
        source.canaux = pistes[variante.audio].canaux.value_or(2);
    }
    source.incruste_image = variante.image;
    source.audio_compatible = true;
    return source;
}

// Until the copy's first segment is whole, its ffmpeg gone or 2 s passed: the probe's
// process start would otherwise share the processors with the one the user waits for.
void attendre_premier_morceau(Conversions& contexte, const std::string& cle)
{
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < limite) {
        {
            auto g = flux_verrouiller(contexte);
            auto it = g->find(cle);
            if (it == g->end())
                return;
            DossierConversion& c = *it->second;
            if (!conversion_verifier_fin(c) || conversion_morceau_pret(c, c.debut))
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The file's probe on a thread of its own while the header's copy answers (a request that
// needs the probe meanwhile, the page's analysis, makes it at once). A segment asked for once
// it is there follows the probe: a run made for another command line is made again.
void preparer_en_fond(const std::shared_ptr<Lecteur>& lecteur, const std::string& id, const fs::path& fichier,
                      const CadrePreparation& cadre, std::shared_ptr<Conversions> contexte, const std::string& cle)
{
    auto fil = plateforme::Fil::lancer("lecteur-sonde", [lecteur, id, fichier, cadre, contexte, cle] {
        attendre_premier_morceau(*contexte, cle);
        if (auto lecture = lecteur_preparer(*lecteur, id, fichier, false, cadre); !lecture)
            journal_lecteur("lecteur : analyse impossible : " + lecture.error());
    });
    if (!fil) {
        // The next request that needs the probe makes it.
        journal_lecteur("lecteur : analyse en fond impossible : " + fil.error());
        return;
    }
    fil->detacher();
}

} // namespace

ReponseLocale flux_repondre(const std::shared_ptr<Lecteur>& lecteur, const std::string& id, const fs::path& fichier,
                           const VarianteFlux& variante, std::optional<std::uint64_t> nom, const CadrePreparation& cadre)
{
    const std::string cle = cle_conversion(id, variante);
    // A copy's request, its file's probe included, goes before the background encoder probe.
    std::optional<DemarrageCopie> copie;
    if (variante.lettre == 'r')
        copie.emplace();
    std::optional<SourceConversion> entete = copie_anticipee(*lecteur, id, fichier, variante);
    std::optional<outils_media::CheminsOutils> outils;
    if (entete)
        outils = outils_du_lecteur(*lecteur);
    if (entete && outils) {
        auto contexte = conversions_du_lecteur_creer(lecteur, fabrique_conversions_lecteur());
        auto commencee = flux_commencer_morceau(*contexte, cle, *entete, variante.audio, outils->ffmpeg, 0);
        // The playlist, and a copy's segments that need nothing from the probe, answer from
        // the header: the probe (a process start, often longer than the first segment) goes
        // on beside them. Other segments wait for it, and are made for what it says.
        if (!nom || copie_sans_sonde(*entete)) {
            if (commencee && *commencee)
                preparer_en_fond(lecteur, id, fichier, cadre, contexte, cle);
            if (!nom)
                return reponse_flux(200, TYPE_PLAYLIST, octets_de(playlist_hls(entete->coupures, entete->duree_s)));
            auto morceau = flux_produire_morceau(*contexte, cle, *entete, variante.audio, outils->ffmpeg, *nom);
            if (!morceau) {
                journal_lecteur(fmt::format("lecteur : morceau {} : {}", *nom, morceau.error()));
                return reponse_texte(morceau.error().starts_with(PHRASE_ABIME) ? 422 : 503, morceau.error());
            }
            auto contenu = lire_entier(*morceau);
            if (!contenu)
                return reponse_texte(503, contenu.error());
            return reponse_flux(200, "video/mp2t", std::move(*contenu));
        }
    }
    auto lecture = lecteur_preparer(*lecteur, id, fichier, false, cadre);
    if (!lecture) {
        journal_lecteur("lecteur : analyse impossible : " + lecture.error());
        return reponse_texte(503, lecture.error());
    }
    const Lecture& l = **lecture;
    auto preparee = source_preparee(l, variante);
    if (!preparee)
        return std::move(preparee.error());
    const SourceConversion& source = *preparee;
    const Coupures& coupures = source.coupures;
    const double d = source.duree_s;

    outils = outils_du_lecteur(*lecteur);
    if (!outils)
        return reponse_texte(503, "ffmpeg absent");
    auto contexte = conversions_du_lecteur_creer(lecteur, fabrique_conversions_lecteur());

    if (!nom) {
        // A copy starts at once: its first segment is asked for right after the playlist, and
        // ffmpeg is then already at work (an encoding starts with its first request).
        if (coupures)
            if (auto r = flux_commencer_morceau(*contexte, cle, source, variante.audio, outils->ffmpeg, 0); !r)
                journal_lecteur("lecteur : morceau 0 : " + r.error());
        std::string playlist = playlist_hls(coupures, d);
        if (lecture_duree(l).en_cours) {
            // The walk goes on: a growing playlist.
            constexpr std::string_view VOD = "#EXT-X-PLAYLIST-TYPE:VOD";
            if (auto p = playlist.find(VOD); p != std::string::npos)
                playlist.replace(p, VOD.size(), "#EXT-X-PLAYLIST-TYPE:EVENT");
            constexpr std::string_view FIN = "#EXT-X-ENDLIST\n";
            if (auto p = playlist.find(FIN); p != std::string::npos)
                playlist.erase(p, FIN.size());
        }
        return reponse_flux(200, TYPE_PLAYLIST, octets_de(playlist));
    }

    const std::uint64_t n = *nom;
    auto morceau = flux_produire_morceau(*contexte, cle, source, variante.audio, outils->ffmpeg, n);
    if (!morceau) {
        journal_lecteur(fmt::format("lecteur : morceau {} : {}", n, morceau.error()));
        return reponse_texte(morceau.error().starts_with(PHRASE_ABIME) ? 422 : 503, morceau.error());
    }
    auto contenu = lire_entier(*morceau);
    if (!contenu)
        return reponse_texte(503, contenu.error());
    return reponse_flux(200, "video/mp2t", std::move(*contenu));
}

std::optional<VarianteFlux> lire_variante(std::string_view t)
{
    if (t.size() > 24 || t.empty() || (t[0] != 'c' && t[0] != 'r'))
        return std::nullopt;
    VarianteFlux v;
    v.lettre = t[0];
    t.remove_prefix(1);
    std::string_view audio = t;
    if (auto p = t.find("-i"); p != std::string_view::npos) {
        if (v.lettre != 'c')
            return std::nullopt;
        auto index = nombre_borne(t.substr(p + 2), 1023);
        if (!index)
            return std::nullopt;
        v.image = *index;
        audio = t.substr(0, p);
    }
    auto a = nombre_borne(audio, 63);
    if (!a)
        return std::nullopt;
    v.audio = static_cast<unsigned>(*a);
    return v;
}

std::optional<std::optional<std::uint64_t>> lire_nom_flux(std::string_view nom)
{
    if (nom == "index.m3u8")
        return std::optional<std::uint64_t>();
    if (!nom.ends_with(".ts"))
        return std::nullopt;
    nom.remove_suffix(3);
    if (nom.empty() || nom.size() > 7)
        return std::nullopt;
    auto n = nombre_borne(nom, 9999999);
    if (!n)
        return std::nullopt;
    return std::optional<std::uint64_t>(*n);
}

std::string cle_conversion(std::string_view id, const VarianteFlux& v)
{
    return fmt::format("{}.{}{}{}", id, v.lettre, v.audio, v.image ? fmt::format("-i{}", *v.image) : std::string());
}

ReponseLocale reponse_video(const cadre::Application& appli, const std::string& label, const cadre::RequeteHttp& requete)
{
    if (!label.starts_with(PREFIXE_VIDEO))
        return coquille::reponse_locale(403);
    const std::string id = label.substr(PREFIXE_VIDEO.size());
    fs::path fichier;
    {
        const auto& lire = videos_des_fenetres().fichier;
        if (!lire)
            return coquille::reponse_locale(404);
        auto f = lire(appli, id);
        if (!f || !*f)
            return coquille::reponse_locale(404);
        fichier = std::move(**f);
    }
    if (requete.methode == "OPTIONS") {
        ReponseLocale r;
        r.statut = 204;
        r.entetes = {{"Access-Control-Allow-Origin", coquille::origine_du_site()},
                     {"Access-Control-Allow-Headers", "Range"}};
        return r;
    }
    std::string chemin = "/";
    if (auto a = cadre::analyser_url(requete.uri); a && !a->chemin.empty())
        chemin = a->chemin;
    std::string_view reste = chemin;
    while (reste.starts_with('/'))
        reste.remove_prefix(1);
    std::vector<std::string_view> parties;
    while (true) {
        auto p = reste.find('/');
        parties.push_back(reste.substr(0, p));
        if (p == std::string_view::npos)
            break;
        reste.remove_prefix(p + 1);
    }
    if (parties.size() == 4 && parties[1] == "l")
        return route_flux(appli, id, fichier, parties);
    return route_fichier(fichier, requete);
}

void lecteur_requete_video(cadre::ContexteSchema contexte, cadre::RequeteHttp requete, cadre::RepondeurSchema repondeur)
{
    repondeur.repondre(reponse_video(contexte.appli, contexte.webview, requete));
}

} // namespace zizuze::lecteur
