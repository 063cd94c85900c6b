#include "dossiers_pc/parcours.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "dossiers_gardes/garde.hpp"
#include "dossiers_gardes/lecture.hpp"
#include "dossiers_pc/erreurs.hpp"

namespace zizuze::dossiers_pc {

namespace fs = std::filesystem;

namespace {

std::uint64_t temps_en_ms(const struct stat& st)
{
    return coquille::date_en_ms({st.st_mtim.tv_sec, st.st_mtim.tv_nsec});
}

EntreeDossierPc entree(std::string_view rel_parent, const char* nom, const struct stat& st)
{
    const bool dossier = S_ISDIR(st.st_mode);
    std::string texte = coquille::texte_de_nom(nom);
    std::string rel = rel_enfant(rel_parent, texte);
    return EntreeDossierPc{std::move(rel), std::move(texte),
                           dossier ? 0 : static_cast<std::uint64_t>(st.st_size), temps_en_ms(st), dossier};
}

std::string rel_texte(const fs::path& rel)
{
    std::string t;
    for (const auto& c : rel)
        t = rel_enfant(t, coquille::texte_de_nom(c.native()));
    return t;
}

} // namespace

fs::path rel_en_chemin(std::string_view rel)
{
    fs::path p;
    while (!rel.empty()) {
        const auto fin = rel.find('/');
        const auto morceau = rel.substr(0, fin);
        if (!morceau.empty())
            p /= std::string(morceau);
        if (fin == std::string_view::npos)
            break;
        rel.remove_prefix(fin + 1);
    }
    return p;
}

std::string rel_enfant(std::string_view parent, std::string_view nom)
{
    if (parent.empty())
        return std::string(nom);
    std::string r(parent);
    r += '/';
    r += nom;
    return r;
}

std::expected<ResultatParcours, std::string> parcourir_dossier_pc(const fs::path& chemin, bool recursif,
                                                                  const std::vector<fs::path>& interdits,
                                                                  const Bornes& bornes)
{
    auto racine = dossiers_gardes::resoudre_chemin_relatif(chemin, {}, interdits);
    if (!racine)
        return std::unexpected(texte_pour_page(racine.error()));
    const fs::path canonique = dossiers_gardes::chemin_canonique(*racine);
    const auto debut = std::chrono::steady_clock::now();
    struct AVisiter {
        fs::path rel;
        std::string rel_texte;
        unsigned profondeur;
    };
    std::vector<AVisiter> pile{{fs::path(), std::string(), 0}};
    ResultatParcours r;
    while (!pile.empty() && !r.tronque) {
        const AVisiter courant = std::move(pile.back());
        pile.pop_back();
        if (std::chrono::steady_clock::now() - debut > bornes.duree) {
            r.tronque = true;
            break;
        }
        // Each folder is opened beneath the root: a link swapped in since it was seen leads nowhere.
        auto fd = dossiers_gardes::ouvrir_sous_partage(*racine, courant.rel, O_RDONLY | O_DIRECTORY, interdits);
        if (!fd)
            continue;
        dossiers_gardes::lire_dossier(fd->relacher(), [&](int dfd, const char* nom) {
            struct stat st {};
            if (::fstatat(dfd, nom, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode) ||
                dossiers_gardes::entree_masquee(nom))
                return true;
            if (S_ISDIR(st.st_mode)) {
                const fs::path rel = courant.rel / nom;
                if (recursif && courant.profondeur + 1 < bornes.profondeur &&
                    !dossiers_gardes::dans_un_interdit(canonique / rel, interdits))
                    pile.push_back({rel, rel_enfant(courant.rel_texte, coquille::texte_de_nom(nom)),
                                    courant.profondeur + 1});
                return true;
            }
            if (!S_ISREG(st.st_mode))
                return true;
            if (r.entrees.size() >= bornes.fichiers) {
                r.tronque = true;
                return false;
            }
            r.entrees.push_back(entree(courant.rel_texte, nom, st));
            return true;
        });
    }
    return r;
}

std::expected<ResultatParcours, std::string> lister_dossier_pc(const fs::path& chemin, std::string_view rel,
                                                               bool sous_dossiers, const std::vector<fs::path>& interdits)
{
    if (!rel.empty() && !sous_dossiers)
        return std::unexpected("interdit");
    // The listed names are text: a name of other bytes is found again from its text. Doubled,
    // leading and trailing "/" of the page's path drop out here; the guard rules the names.
    const fs::path relatif = coquille::composants_en_octets(chemin, rel);
    auto dossier = dossiers_gardes::resoudre_chemin_relatif(chemin, relatif, interdits);
    if (!dossier)
        return std::unexpected(texte_pour_page(dossier.error()));
    auto fd = dossiers_gardes::ouvrir_sous_partage(chemin, relatif, O_RDONLY | O_DIRECTORY, interdits);
    if (!fd)
        return std::unexpected(texte_pour_page(fd.error()));
    const std::string parent = rel_texte(relatif);
    ResultatParcours r;
    dossiers_gardes::lire_dossier(fd->relacher(), [&](int dfd, const char* nom) {
        struct stat st {};
        if (::fstatat(dfd, nom, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode) ||
            dossiers_gardes::entree_masquee(nom))
            return true;
        if (!(S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && sous_dossiers)))
            return true;
        if (r.entrees.size() >= ENTREES_PAR_NIVEAU) {
            r.tronque = true;
            return false;
        }
        r.entrees.push_back(entree(parent, nom, st));
        return true;
    });
    // Folders first, then by lower-cased name byte by byte; the directory's order otherwise.
    std::vector<std::pair<std::string, EntreeDossierPc>> tri;
    tri.reserve(r.entrees.size());
    for (auto& e : r.entrees)
        tri.emplace_back(coquille::minuscules_unicode(e.nom), std::move(e));
    std::ranges::stable_sort(tri, [](const auto& a, const auto& b) {
        if (a.second.dossier != b.second.dossier)
            return a.second.dossier;
        return a.first < b.first;
    });
    r.entrees.clear();
    for (auto& [cle, e] : tri)
        r.entrees.push_back(std::move(e));
    return r;
}

Comptes compter_dossiers_pc(const std::vector<DossierACompter>& dossiers, bool sous_dossiers)
{
    const auto interdits = dossiers_gardes::liste_interdits();
    Comptes c;
    for (const auto& d : dossiers)
        if (auto r = parcourir_dossier_pc(d.chemin, sous_dossiers, interdits))
            c.insert_or_assign(d.id, std::pair{static_cast<std::uint64_t>(r->entrees.size()), r->tronque});
    return c;
}

} // namespace zizuze::dossiers_pc
