#include "mon_pc/telephone/parcours.hpp"

#include <fcntl.h>

#include "dossiers_gardes/garde.hpp"
#include "dossiers_gardes/lecture.hpp"

namespace zizuze::mon_pc {

void parcourir_partage(const MonPc& m, const Dossier& dossier, const fs::path& rel, unsigned profondeur,
                       std::uint64_t& compteur, std::uint64_t limite, std::chrono::steady_clock::time_point echeance,
                       const Visiteur& visiteur)
{
    if (profondeur > PROFONDEUR_MAX || compteur >= limite)
        return;
    if (std::chrono::steady_clock::now() > echeance)
        return;
    auto repertoire = dossiers_gardes::resoudre_chemin_relatif(dossier.chemin, rel, m.interdits);
    if (!repertoire)
        return;
    auto fd = dossiers_gardes::ouvrir_sous_partage(dossier.chemin, rel, O_RDONLY | O_DIRECTORY, m.interdits);
    if (!fd)
        return;
    std::vector<fs::path> file;
    bool abandon = false;
    dossiers_gardes::lire_dossier(fd->relacher(), [&](int dfd, const char* nom) {
        if (++compteur >= limite)
            return false;
        struct stat st {};
        if (::fstatat(dfd, nom, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return true;
        if (S_ISLNK(st.st_mode) || dossiers_gardes::entree_masquee(nom))
            return true;
        const fs::path r = rel / nom;
        const fs::path chemin = *repertoire / nom;
        if (dossiers_gardes::dans_un_interdit(chemin, m.interdits))
            return true;
        if (!visiteur(r, chemin, st)) {
            abandon = true;
            return false;
        }
        if (S_ISDIR(st.st_mode))
            file.push_back(r);
        return true;
    });
    if (abandon)
        return;
    for (const auto& sous : file)
        parcourir_partage(m, dossier, sous, profondeur + 1, compteur, limite, echeance, visiteur);
}

} // namespace zizuze::mon_pc
