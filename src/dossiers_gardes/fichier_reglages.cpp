#include "dossiers_gardes/fichier_reglages.hpp"

#include <cstdlib>

#include "coquille/systeme.hpp"
#include "plateforme/lecture_fichier.hpp"

namespace zizuze::dossiers_gardes {

namespace fs = std::filesystem;

std::pair<Lecture, std::string> lire_fichier_reglages(const fs::path& p)
{
    std::error_code ec;
    const auto etat = fs::symlink_status(p, ec);
    if (etat.type() == fs::file_type::not_found)
        return {Lecture::absent, {}};
    if (ec)
        return {Lecture::illisible, {}};
    auto texte = plateforme::lire_fichier(p);
    if (!texte || !fs::is_regular_file(fs::symlink_status(p, ec)))
        return {Lecture::illisible, {}};
    return {Lecture::lu, std::move(*texte)};
}

std::optional<fs::path> dossier_utilisateur(std::string_view cle_xdg, const char* defaut)
{
    if (auto d = coquille::dossier_utilisateur_xdg(cle_xdg))
        return d;
    const char* h = std::getenv("HOME");
    if (!h || *h != '/')
        return std::nullopt;
    return fs::path(h) / defaut;
}

} // namespace zizuze::dossiers_gardes
