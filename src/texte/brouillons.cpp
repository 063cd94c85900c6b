#include "texte/brouillons.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cadre/aiguillage.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/ipc.hpp"
#include "fichiers/copie_de_secours.hpp"
#include "fichiers/lecture.hpp"
#include "texte/fenetres.hpp"
#include "texte/regles.hpp"

namespace zizuze::texte {

namespace fs = std::filesystem;

namespace {

using Reponse = std::expected<cadre::ReponseIpc, std::string>;

std::expected<fs::path, std::string> brouillon_de_fenetre(const cadre::Application& appli, const std::string& label)
{
    auto fichier = texte_fichier_de_fenetre(appli, label);
    if (!fichier)
        return std::unexpected(fichier.error());
    return texte_brouillon_chemin(*fichier);
}

} // namespace

std::expected<std::vector<std::uint8_t>, std::string> lire_brouillon(const fs::path& chemin)
{
    struct stat st{};
    if (::stat(chemin.c_str(), &st) != 0)
        return std::vector<std::uint8_t>();
    using namespace std::chrono;
    const auto modifie = system_clock::time_point(duration_cast<system_clock::duration>(
        seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
    const auto age = system_clock::now() - modifie;
    // A time in the future cannot be aged: the draft is kept.
    const bool trop_vieux = age > duration_cast<system_clock::duration>(AGE_MAX_BROUILLON);
    if (static_cast<std::uint64_t>(st.st_size) > TAILLE_MAX_TEXTE || trop_vieux) {
        ::unlink(chemin.c_str());
        return std::vector<std::uint8_t>();
    }
    auto contenu = fichiers::lire_octets(chemin, TAILLE_MAX_TEXTE);
    if (!contenu)
        return std::unexpected(contenu.error());
    const std::int64_t ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    const std::uint64_t horodatage = ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
    std::vector<std::uint8_t> r;
    r.reserve(8 + contenu->size());
    for (int i = 0; i < 8; ++i)
        r.push_back(static_cast<std::uint8_t>(horodatage >> (8 * i)));
    r.insert(r.end(), contenu->begin(), contenu->end());
    return r;
}

void texte_brouillon_lire(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto chemin = brouillon_de_fenetre(x.appli(), x.requete().fenetre);
        if (!chemin)
            return std::unexpected(chemin.error());
        auto r = lire_brouillon(*chemin);
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::brut(std::move(*r));
    });
}

void texte_brouillon_ecrire(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto fichier = texte_fichier_de_fenetre(x.appli(), x.requete().fenetre);
        if (!fichier)
            return std::unexpected(fichier.error());
        auto octets = coquille::lire_octets_ipc(x.requete().corps);
        if (!octets)
            return std::unexpected(octets.error());
        if (auto v = texte_verifier_contenu(*octets); !v)
            return std::unexpected(v.error());
        auto chemin = texte_brouillon_chemin(*fichier);
        if (!chemin)
            return std::unexpected(chemin.error());
        // The drafts' folder holds the user's text: private to them.
        std::error_code ec;
        fs::create_directories(chemin->parent_path().parent_path(), ec);
        if (::mkdir(chemin->parent_path().c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(coquille::texte_erreur_systeme(errno));
        auto secours = fichiers::dossier_de_secours();
        if (!secours)
            return std::unexpected("copie de secours impossible : " + secours.error());
        if (auto e = fichiers::copie_de_secours(*chemin, *octets, *secours); !e)
            return std::unexpected(e.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void texte_brouillon_effacer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> Reponse {
        auto fichier = texte_fichier_de_fenetre(x.appli(), x.requete().fenetre);
        if (!fichier)
            return std::unexpected(fichier.error());
        texte_brouillon_supprimer(*fichier);
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::texte
