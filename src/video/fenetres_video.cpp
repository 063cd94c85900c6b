#include "video/fenetres_video.hpp"

#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "coquille/systeme.hpp"
#include "demarrage/ouverture.hpp"
#include "documents/editeur.hpp"
#include "documents/fermeture_fenetres.hpp"
#include "documents/reouverture.hpp"
#include "hors_ligne/sonde.hpp"
#include "video/etat.hpp"
#include "video/fichiers_video.hpp"

namespace zizuze::video {

namespace fs = std::filesystem;

namespace {

using Resultat = std::expected<cadre::ReponseIpc, std::string>;

std::string label_de(std::string_view id)
{
    return std::string(PREFIXE_VIDEO) + std::string(id);
}

std::string nouvel_id()
{
    return coquille::jeton_hasard().substr(0, 24);
}

} // namespace

std::expected<void, std::string> video_creer_fenetre(const cadre::Application& appli, const std::string& id,
                                                     std::string_view titre, const std::string& requete,
                                                     bool hors_ligne)
{
    // Without the site, the offline editor's video view reads the window's file itself.
    auto page = hors_ligne ? "?sorte=video&" + requete : "/video?" + requete;
    auto f = documents::ouvrir_fenetre_editeur(appli, label_de(id), page, titre, hors_ligne, false);
    if (!f)
        return std::unexpected(f.error());
    if (f->creee)
        documents::installer_fermeture_document(f->fenetre, documents::SorteDocument::video);
    return {};
}

std::expected<std::string, std::string> video_ouvrir_pour_fichier(const cadre::Application& appli,
                                                                  const fs::path& chemin, std::string_view suffixe)
{
    if (auto v = video_verifier_fichier(chemin); !v)
        return std::unexpected(v.error());
    auto etat = appli.etat<FichiersVideo>();
    if (!etat)
        return std::unexpected("fenêtre de l'éditeur vidéo impossible : état absent");
    std::optional<std::string> existant;
    bool utilisable = false;
    {
        auto g = etat->fenetres.verrouiller();
        utilisable = !g.empoisonne();
        if (utilisable)
            for (const auto& [id, lie] : *g)
                if (coquille::meme_fichier(lie, chemin)) {
                    existant = id;
                    break;
                }
    }
    std::string id;
    if (existant && appli.fenetre(label_de(*existant))) {
        id = *existant;
    } else {
        id = nouvel_id();
        auto g = etat->fenetres.verrouiller();
        if (!g.empoisonne())
            (*g)[id] = chemin;
    }
    std::string titre = coquille::nom_de_fichier_ou(chemin, "vidéo");
    if (auto r = video_creer_fenetre(appli, id, titre, "f=" + id + std::string(suffixe),
                                       !hors_ligne::hors_ligne_sonder_si_besoin(appli));
        !r) {
        auto g = etat->fenetres.verrouiller();
        if (!g.empoisonne())
            g->erase(id);
        return std::unexpected("fenêtre de l'éditeur vidéo impossible : " + r.error());
    }
    return label_de(id);
}

std::uint32_t video_ouvrir_fichiers(const cadre::Application& appli, const std::vector<std::string>& arguments,
                                    std::string_view dossier)
{
    return demarrage::ouvrir_chacun(
        demarrage::video, arguments, dossier,
        [&](const std::string& chemin) { return video_ouvrir_pour_fichier(appli, chemin, ""); }, "vidéo ignorée");
}

void installer_fenetres_video()
{
    demarrage::installer_ouvreur(demarrage::video, video_ouvrir_fichiers);
    documents::installer_rouvreur(documents::SorteDocument::video,
                                  documents::rouvreur_par_chemin(video_ouvrir_pour_fichier, "vidéo sans chemin"));
}

void video_ouvrir_vide(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        if (fenetre->label() != "main")
            return std::unexpected("réservé à la fenêtre principale");
        try {
            std::thread([appli = x.appli()] {
                if (auto r = video_creer_fenetre(appli, nouvel_id(), "Montage vidéo", "vue=editer"); !r)
                    fmt::print(stderr, "vidéo (montage vide) : {}\n", r.error());
            }).detach();
        } catch (const std::system_error& e) {
            return std::unexpected(std::string(e.what()));
        }
        return cadre::ReponseIpc::json(nullptr);
    });
}

void video_fermer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Resultat {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        if (!est_fenetre_video(fenetre->label()))
            return std::unexpected(REFUS_PAS_VIDEO);
        if (auto r = fenetre->detruire(); !r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::video
