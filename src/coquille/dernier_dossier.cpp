#include "coquille/dernier_dossier.hpp"

#include <system_error>

#include <fmt/format.h>

#include "coquille/dossiers_appli.hpp"
#include "coquille/texte.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/lecture_fichier.hpp"

namespace zizuze::coquille {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> chemin_fichier()
{
    auto d = dossier_donnees_cadre();
    if (!d)
        return std::nullopt;
    return *d / "dernier-dossier.txt";
}

bool sous(const fs::path& chemin, const fs::path& racine)
{
    auto c = chemin.begin();
    for (auto r = racine.begin(); r != racine.end(); ++r, ++c) {
        if (r->empty())
            continue;
        if (c == chemin.end() || *c != *r)
            return false;
    }
    return true;
}

} // namespace

bool dans_dossier_temporaire(const fs::path& dossier)
{
    std::error_code ec;
    fs::path reel = fs::weakly_canonical(dossier, ec);
    if (ec)
        reel = dossier.lexically_normal();
    for (const auto& t : plateforme::dossiers_temporaires())
        if (sous(reel, t) || sous(dossier.lexically_normal(), t))
            return true;
    return false;
}

void retenir_dernier_dossier(const fs::path& fichier)
{
    auto chemin = chemin_fichier();
    if (!chemin)
        return;
    if (!fichier.has_parent_path() || fichier.parent_path() == fichier)
        return;
    fs::path dossier = fichier.parent_path();
    if (dans_dossier_temporaire(dossier))
        return;
    (void)plateforme::creer_dossiers_prives(chemin->parent_path());
    if (auto r = plateforme::remplacer_fichier(*chemin, texte_de_nom(dossier.native())); !r)
        fmt::print(stderr, "dernier dossier non retenu : {}\n", std::system_category().message(r.error()));
}

std::optional<fs::path> lire_dernier_dossier()
{
    auto lu = chemin_fichier().and_then(plateforme::lire_fichier);
    if (!lu)
        return std::nullopt;
    std::string texte = std::string(rogner(*lu));
    if (texte.empty())
        return std::nullopt;
    fs::path dossier(nom_de_texte(texte));
    std::error_code ec;
    if (!fs::is_directory(dossier, ec) || dans_dossier_temporaire(dossier))
        return std::nullopt;
    return dossier;
}

} // namespace zizuze::coquille
