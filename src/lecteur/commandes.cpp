#include "lecteur/commandes.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "cadre/application.hpp"
#include "lecteur/etat.hpp"
#include "lecteur/montage.hpp"
#include "lecteur/preparation.hpp"
#include "lecteur/videos_des_fenetres.hpp"
#include "outils_media/sous_titres.hpp"

namespace zizuze::lecteur {

namespace {

using json = nlohmann::json;
using Resultat = std::expected<cadre::ReponseIpc, std::string>;

template <class T>
json ou_null(const std::optional<T>& v)
{
    return v ? json(*v) : json(nullptr);
}

} // namespace

CadrePreparation cadre_de(const cadre::Application& appli, const std::string& id)
{
    CadrePreparation c;
    c.fenetre_ouverte = [appli, label = std::string(PREFIXE_VIDEO) + id] { return appli.fenetre(label).has_value(); };
    return c;
}

std::expected<std::filesystem::path, std::string> video_fichier_de_fenetre(const cadre::Application& appli,
                                                                           std::string_view label)
{
    if (!label.starts_with(PREFIXE_VIDEO))
        return std::unexpected(std::string("réservé aux fenêtres de l'éditeur vidéo"));
    const auto& fichier = videos_des_fenetres().fichier;
    if (!fichier)
        return std::unexpected(std::string("aucune vidéo du PC pour cette fenêtre"));
    // The table is keyed by window id; a full label is accepted too.
    auto f = fichier(appli, std::string(label.substr(PREFIXE_VIDEO.size())));
    if (f && !*f)
        f = fichier(appli, std::string(label));
    if (!f)
        return std::unexpected(f.error());
    if (!*f)
        return std::unexpected(std::string("aucune vidéo du PC pour cette fenêtre"));
    return **f;
}

void lecteur_fenetre_detruite(cadre::Application& appli, const cadre::EvenementFenetre& e)
{
    if (e.sorte != cadre::EvenementFenetre::Sorte::detruite || !e.label.starts_with(PREFIXE_VIDEO))
        return;
    if (auto l = appli.etat<Lecteur>())
        lecteur_fenetre_fermee(*l, e.label.substr(PREFIXE_VIDEO.size()));
}

json analyse_de_lecture(const Lecture& l)
{
    const auto d = lecture_duree(l);
    const auto& s = l.sonde;
    json audios = json::array();
    for (const auto& a : s.audio)
        audios.push_back({{"rang", a.rang},
                          {"codec", ou_null(a.codec)},
                          {"canaux", ou_null(a.canaux)},
                          {"langue", ou_null(a.langue)},
                          {"titre", ou_null(a.titre)},
                          {"defaut", a.defaut}});
    json sous = json::array();
    for (const auto& p : s.integres)
        sous.push_back({{"index", p.index},
                        {"codec", p.codec},
                        {"langue", ou_null(p.langue)},
                        {"titre", ou_null(p.titre)},
                        {"texte", p.texte},
                        {"force", p.force},
                        {"defaut", p.defaut}});
    return json{{"mode", nom_mode(l.mode)},
                {"remux", l.coupures != nullptr},
                {"duree", d.duree && std::isfinite(*d.duree) ? json(*d.duree) : json(nullptr)},
                {"abime", d.abime},
                {"enCours", d.en_cours},
                {"video", {{"codec", ou_null(s.codec_video)}, {"largeur", ou_null(s.largeur)}, {"hauteur", ou_null(s.hauteur)}}},
                {"audios", std::move(audios)},
                {"sousTitres", std::move(sous)},
                {"outils", "present"}};
}

void video_lecture_analyser(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto id = video_id_de_fenetre(appel.requete.fenetre);
        if (!id)
            return std::unexpected(id.error());
        auto hevc = x.optionnel<bool>("hevc");
        if (!hevc)
            return std::unexpected(hevc.error());
        auto fichier = video_fichier_de_fenetre(appel.appli, appel.requete.fenetre);
        if (!fichier)
            return std::unexpected(fichier.error());
        auto lecteur = x.etat<Lecteur>();
        if (!lecteur)
            return std::unexpected(lecteur.error());
        auto appli = appel.appli;
        return cadre::attendre_bloquant(appli, [appli, l = *lecteur, id = *id, f = *fichier, h = hevc->value_or(false)]() -> Resultat {
            if (!outils_du_lecteur(*l)) {
                auto statut = *l->installation->verrouiller();
                return cadre::ReponseIpc::json({{"outils", "absent"}, {"installation", ou_null(statut)}});
            }
            auto lecture = lecteur_preparer(*l, id, f, h, cadre_de(appli, id));
            if (!lecture)
                return std::unexpected(lecture.error());
            return cadre::ReponseIpc::json(analyse_de_lecture(**lecture));
        });
    });
}

void video_lecture_sous_titres(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto id = video_id_de_fenetre(appel.requete.fenetre);
        if (!id)
            return std::unexpected(id.error());
        auto index = x.argument<std::uint64_t>("index");
        if (!index)
            return std::unexpected(index.error());
        auto lecteur = x.etat<Lecteur>();
        if (!lecteur)
            return std::unexpected(lecteur.error());
        // Only the file the window shows now: a playback of its former file is not served.
        auto fichier = video_fichier_de_fenetre(appel.appli, appel.requete.fenetre);
        std::optional<std::filesystem::path> actuel;
        if (fichier)
            actuel = *fichier;
        return cadre::attendre_bloquant(appel.appli, [l = *lecteur, id = *id, i = *index, actuel]() -> Resultat {
            auto lecture = lecture_de_fenetre(*l, id, actuel);
            if (!lecture)
                return std::unexpected(std::string("vidéo pas encore analysée"));
            const auto& pistes = lecture->sonde.integres;
            auto piste = std::find_if(pistes.begin(), pistes.end(), [&](const auto& p) { return p.index == i && p.texte; });
            if (piste == pistes.end())
                return std::unexpected(std::string("pas une piste de sous-titres en texte"));
            auto outils = outils_du_lecteur(*l);
            if (!outils)
                return std::unexpected(std::string("ffmpeg absent"));
            auto srt = outils_media::sous_titres_en_srt(outils->ffmpeg, lecture->chemin, i);
            if (!srt)
                return std::unexpected(srt.error());
            return cadre::ReponseIpc::json(std::move(*srt));
        });
    });
}

void video_montage_preparer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> Resultat {
        auto id = video_id_de_fenetre(appel.requete.fenetre);
        if (!id)
            return std::unexpected(id.error());
        auto fichier = video_fichier_de_fenetre(appel.appli, appel.requete.fenetre);
        if (!fichier)
            return std::unexpected(fichier.error());
        auto lecteur = x.etat<Lecteur>();
        if (!lecteur)
            return std::unexpected(lecteur.error());
        auto appli = appel.appli;
        return cadre::attendre_bloquant(appli, [appli, l = *lecteur, id = *id, f = *fichier]() -> Resultat {
            auto r = montage_preparer(*l, id, f, cadre_de(appli, id));
            if (!r)
                return std::unexpected(r.error());
            if (r->etat == "erreur")
                return cadre::ReponseIpc::json({{"etat", "erreur"}, {"message", r->message}});
            return cadre::ReponseIpc::json({{"etat", r->etat}, {"progression", r->progression}});
        });
    });
}

} // namespace zizuze::lecteur
