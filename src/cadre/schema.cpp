#include "cadre/schema.hpp"

#include <mutex>

namespace zizuze::cadre {

struct RepondeurSchema::Etat {
    std::mutex m;
    std::function<void(coquille::ReponseLocale)> envoi;

    ~Etat()
    {
        if (envoi)
            envoi(coquille::ReponseLocale{500, {}, {}});
    }
};

RepondeurSchema::RepondeurSchema(std::function<void(coquille::ReponseLocale)> envoi)
    : etat_(std::make_shared<Etat>())
{
    etat_->envoi = std::move(envoi);
}

RepondeurSchema::~RepondeurSchema() = default;

void RepondeurSchema::repondre(coquille::ReponseLocale reponse)
{
    if (!etat_)
        return;
    std::function<void(coquille::ReponseLocale)> envoi;
    {
        std::lock_guard l(etat_->m);
        envoi = std::exchange(etat_->envoi, nullptr);
    }
    if (envoi)
        envoi(std::move(reponse));
}

} // namespace zizuze::cadre
