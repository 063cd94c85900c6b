#include "dossiers_gardes/fichier_reglages.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

bool mettre_de_cote(const fs::path& p)
{
    const fs::path cote = p.parent_path() / (p.filename().string() + ".illisible-" + std::to_string(coquille::maintenant_ms()));
    if (std::rename(p.c_str(), cote.c_str()) != 0) {
        std::fprintf(stderr, "[mon-pc] réglages illisibles, non mis de côté : %s\n", std::strerror(errno));
        return false;
    }
    std::fprintf(stderr, "[mon-pc] réglages illisibles mis de côté : %s\n", cote.c_str());
    return true;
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
