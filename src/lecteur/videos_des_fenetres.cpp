#include "lecteur/videos_des_fenetres.hpp"

namespace zizuze::lecteur {

namespace {

VideosDesFenetres& installees()
{
    static VideosDesFenetres videos;
    return videos;
}

} // namespace

void installer_videos_des_fenetres(VideosDesFenetres videos)
{
    installees() = std::move(videos);
}

const VideosDesFenetres& videos_des_fenetres()
{
    return installees();
}

} // namespace zizuze::lecteur
