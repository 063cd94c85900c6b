// Reading and replacing "musique-partages.json".
#include "musique/partage/partages.hpp"

#include <cerrno>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "coquille/erreurs.hpp"
#include "ecrans/fichier_prive.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/mise_de_cote.hpp"

namespace zizuze::musique::partage {

PartagesMusique lire_partages_musique(const std::filesystem::path& dossier)
{
    auto octets = ecrans::lire_fichier_entier(dossier / FICHIER_PARTAGES);
    if (!octets) {
        if (octets.error().code != ENOENT)
            fmt::print(stderr, "musique (réseau) : {} illisible, aucun partage servi : {}\n", FICHIER_PARTAGES,
                       octets.error().message);
        return {};
    }
    // A damaged list is set aside: the next share never replaces the others in silence.
    nlohmann::json objet;
    if (auto cause = plateforme::objet_json_abime(*octets, objet)) {
        (void)plateforme::mettre_de_cote(dossier / FICHIER_PARTAGES, "musique (réseau)", *cause);
        return {};
    }
    return partages_depuis_texte(*octets);
}

std::expected<void, std::string> ecrire_partages_musique(const std::filesystem::path& dossier, const PartagesMusique& l)
{
    std::error_code ec;
    std::filesystem::create_directories(dossier, ec);
    if (ec)
        return std::unexpected(coquille::texte_erreur_systeme(ec.value()));
    if (auto r = plateforme::remplacer_fichier(dossier / FICHIER_PARTAGES, partages_vers_texte(l)); !r)
        return std::unexpected(coquille::texte_erreur_systeme(r.error()));
    return {};
}

} // namespace zizuze::musique::partage
