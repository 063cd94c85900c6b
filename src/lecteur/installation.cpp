// Installation of ffmpeg and ffprobe started from a video window, followed by the page
// through the analysis answer's "installation" status.
#include <fmt/format.h>

#include "cadre/aiguillage.hpp"
#include "lecteur/commandes.hpp"
#include "lecteur/encodeurs.hpp"
#include "lecteur/etat.hpp"
#include "outils_media/installation.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::lecteur {

void lecteur_progres_outils(plateforme::Verrou<std::optional<std::string>>& installation, std::uint64_t recus,
                            std::optional<std::uint64_t> longueur)
{
    if (!longueur || *longueur == 0)
        return;
    // 128-bit product: a huge byte count must not wrap into a small percentage.
    const auto p = static_cast<unsigned __int128>(recus) * 100 / *longueur;
    *installation.verrouiller() = std::to_string(p > 99 ? 99u : static_cast<unsigned>(p));
}

void outils_installation_lecteur(std::shared_ptr<Lecteur> lecteur, std::filesystem::path donnees)
{
    auto installation = lecteur->installation;
    auto r = outils_media::outils_installer(donnees, [installation](std::uint64_t recus, std::optional<std::uint64_t> n) {
        lecteur_progres_outils(*installation, recus, n);
    });
    if (!r) {
        journal_lecteur("lecteur : ffmpeg non installé : " + r.error());
        *installation->verrouiller() = "erreur : " + r.error();
        return;
    }
    *lecteur->outils.verrouiller() = *r;
    encodeurs_preparer(r->ffmpeg);
    installation->verrouiller()->reset();
}

void video_lecture_installer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        if (auto id = video_id_de_fenetre(appel.requete.fenetre); !id)
            return std::unexpected(id.error());
        auto lecteur = x.etat<Lecteur>();
        if (!lecteur)
            return std::unexpected(lecteur.error());
        auto donnees = donnees_du_lecteur(**lecteur);
        if (!donnees)
            return std::unexpected(std::string("dossier de données introuvable"));
        {
            auto g = (*lecteur)->installation->verrouiller();
            if (*g && !g->value().starts_with("erreur"))
                return cadre::ReponseIpc::json(nullptr);
            *g = "0";
        }
        auto fil = plateforme::Fil::lancer("lecteur-outils", [l = *lecteur, d = *donnees] { outils_installation_lecteur(l, d); });
        if (!fil) {
            // Left at "0", the status would refuse every later installation.
            *(*lecteur)->installation->verrouiller() = "erreur : " + fil.error();
            return std::unexpected(fil.error());
        }
        fil->detacher();
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::lecteur
