#include "cadre/ipc.hpp"

namespace zizuze::cadre {

ReponseIpc ReponseIpc::json(nlohmann::json v)
{
    ReponseIpc r;
    r.sorte = Sorte::valeur;
    r.valeur = std::move(v);
    return r;
}

ReponseIpc ReponseIpc::json_ecrit(std::string texte)
{
    ReponseIpc r;
    r.sorte = Sorte::texte_json;
    r.texte_json = std::move(texte);
    return r;
}

ReponseIpc ReponseIpc::brut(std::vector<std::uint8_t> o)
{
    ReponseIpc r;
    r.sorte = Sorte::octets;
    r.octets = std::move(o);
    return r;
}

ReponseIpc ReponseIpc::echec(std::string texte)
{
    ReponseIpc r;
    r.sorte = Sorte::erreur;
    r.erreur = std::move(texte);
    return r;
}

Repondeur::Repondeur(std::function<void(ReponseIpc)> envoi) : envoi_(std::move(envoi)) {}

Repondeur& Repondeur::operator=(Repondeur&& autre) noexcept
{
    if (this != &autre) {
        if (envoi_)
            envoi_(ReponseIpc::echec("appel abandonné sans réponse"));
        envoi_ = std::exchange(autre.envoi_, nullptr);
    }
    return *this;
}

Repondeur::~Repondeur()
{
    if (envoi_)
        envoi_(ReponseIpc::echec("appel abandonné sans réponse"));
}

void Repondeur::repondre(ReponseIpc r)
{
    if (auto envoi = std::exchange(envoi_, nullptr))
        envoi(std::move(r));
}

} // namespace zizuze::cadre
