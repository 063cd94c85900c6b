#include "mediatheque/passes/image_telechargee.hpp"

#include "coquille/erreurs.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::mediatheque {

std::optional<std::string> extension_image(std::string_view corps)
{
    if (corps.starts_with("\xFF\xD8\xFF"))
        return "jpg";
    if (corps.starts_with("\x89PNG"))
        return "png";
    return std::nullopt;
}

std::expected<void, std::string> image_ecrire(const std::filesystem::path& chemin, std::string_view corps)
{
    if (auto r = plateforme::creer_dossiers_prives(chemin.parent_path()); !r)
        return std::unexpected(coquille::texte_erreur_systeme(r.error()));
    if (auto r = plateforme::remplacer_fichier(chemin, corps); !r)
        return std::unexpected(coquille::texte_erreur_systeme(r.error()));
    return {};
}

} // namespace zizuze::mediatheque
