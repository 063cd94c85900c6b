#include "lecteur/videos_des_fenetres.hpp"

#include "cadre/interfaces.hpp"

namespace zizuze::lecteur {

namespace {

// Never destroyed, as every hook table.
VideosDesFenetres& installees()
{
    static auto* const videos = new VideosDesFenetres;
    return *videos;
}

const cadre::InterfaceAttendue attendue{"lecteur::VideosDesFenetres"};

} // namespace

void installer_videos_des_fenetres(VideosDesFenetres videos)
{
    cadre::interface_remise("lecteur::VideosDesFenetres", {{"fichier", static_cast<bool>(videos.fichier)},
                                                          {"verifier", static_cast<bool>(videos.verifier)}});
    installees() = std::move(videos);
}

const VideosDesFenetres& videos_des_fenetres()
{
    return installees();
}

} // namespace zizuze::lecteur
