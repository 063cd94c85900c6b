#include "archives/mod/appel_fenetre.hpp"

#include <nlohmann/json.hpp>

#include "archives/mod/taches.hpp"
#include "cadre/url.hpp"

namespace zizuze::archives {

namespace fs = std::filesystem;

std::expected<AppelFenetre, std::string> FenetreAppelee::lire(const cadre::Extraction& x) const
{
    const std::string label = x.requete().fenetre;
    auto cle = garde_fenetre_archives(label);
    if (!cle)
        return std::unexpected(cle.error());
    auto archives = x.etat<Archives>();
    if (!archives)
        return std::unexpected(archives.error());
    return AppelFenetre{label, std::move(*cle), std::move(*archives)};
}

std::expected<AppelArchive, std::string> ArchiveAppelee::lire(const cadre::Extraction& x) const
{
    auto f = fenetre_appelee.lire(x);
    if (!f)
        return std::unexpected(f.error());
    auto archive = archive_de_fenetre(*f->archives, f->label);
    if (!archive)
        return std::unexpected(archive.error());
    return AppelArchive{std::move(*f), std::move(*archive)};
}

ReponseCommande repondre_tache(const AppelFenetre& appel, std::string genre, const nlohmann::json& requete,
                               std::optional<fs::path> chemin)
{
    auto id = lancer_tache_archives(*appel.archives, std::move(genre), appel.cle, requete, std::move(chemin));
    if (!id)
        return std::unexpected(id.error());
    return cadre::ReponseIpc::json(*id);
}

ReponseCommande repondre_sources_changees(const AppelFenetre& appel,
                                          const std::function<void(std::vector<fs::path>&)>& changer)
{
    auto fenetres = appel.archives->fenetres.verrouiller();
    if (fenetres.empoisonne())
        return std::unexpected(erreur_verrou());
    auto it = fenetres->find(appel.cle);
    if (it == fenetres->end())
        return std::unexpected("es:fenêtre inconnue");
    changer(it->second.sources);
    return cadre::ReponseIpc::json(vue_sources(it->second.sources));
}

std::expected<std::vector<std::string>, std::string> choix_dialogue(const cadre::Application& appli,
                                                                    const cadre::DemandeDialogue& d)
{
    auto r = cadre::attendre_bloquant(appli, [appli, d] { return appli.dialogue_bloquant(d); }, "es:");
    if (!r)
        return std::unexpected(r.error().starts_with("es:") ? r.error() : erreur_es(r.error()));
    if (!r->accepte)
        return std::vector<std::string>();
    return std::move(r->chemins);
}

std::expected<std::optional<fs::path>, std::string>
chemin_choisi(const cadre::Application& appli, const cadre::DemandeDialogue& d, std::string_view refus)
{
    auto choisis = choix_dialogue(appli, d);
    if (!choisis)
        return std::unexpected(choisis.error());
    if (choisis->empty())
        return std::optional<fs::path>();
    auto chemin = cadre::chemin_local_choisi(choisis->front());
    if (!chemin)
        return std::unexpected(erreur_es(refus));
    return std::optional<fs::path>(fs::path(*chemin));
}

} // namespace zizuze::archives
