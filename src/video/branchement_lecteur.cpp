#include "video/branchement_lecteur.hpp"

#include "cadre/application.hpp"
#include "lecteur/videos_des_fenetres.hpp"
#include "video/etat.hpp"
#include "video/fichiers_video.hpp"

namespace zizuze::video {

void brancher_lecteur()
{
    lecteur::VideosDesFenetres videos;
    videos.fichier = [](const cadre::Application& appli, const std::string& cle)
        -> std::expected<std::optional<std::filesystem::path>, std::string> {
        auto fichiers = appli.etat<FichiersVideo>();
        if (!fichiers)
            return std::unexpected(std::string("aucune vidéo du PC pour cette fenêtre"));
        auto g = fichiers->fenetres.verrouiller();
        if (g.empoisonne())
            return std::unexpected(std::string("poisoned lock: another task failed inside"));
        auto it = g->find(cle);
        if (it == g->end())
            return std::optional<std::filesystem::path>();
        return std::optional(it->second);
    };
    videos.verifier = [](const std::filesystem::path& f) -> std::expected<lecteur::VideoVerifiee, std::string> {
        auto v = video_verifier_fichier(f);
        if (!v)
            return std::unexpected(v.error());
        return lecteur::VideoVerifiee{std::string(video_type_mime(v->extension)), static_cast<std::uint64_t>(v->meta.st_size)};
    };
    lecteur::installer_videos_des_fenetres(std::move(videos));
}

} // namespace zizuze::video
