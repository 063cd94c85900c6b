#include "documents/brouillons.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/sha.h>

#include <fmt/format.h>

#include "cadre/aiguillage.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/texte.hpp"
#include "fichiers/copie_de_secours.hpp"
#include "documents/sortes/fenetres.hpp"
#include "fichiers/lecture.hpp"

namespace zizuze::documents {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> chemin_brouillon(std::string_view dossier, const fs::path& fichier,
                                                      std::string_view extension)
{
    auto donnees = coquille::dossier_donnees_cadre();
    if (!donnees)
        return std::unexpected("dossier de l'appli introuvable");
    std::error_code ec;
    fs::path canonique = fs::canonical(fichier, ec);
    std::string texte = coquille::texte_de_nom(ec ? fichier.native() : canonique.native());
    unsigned char empreinte[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(texte.data()), texte.size(), empreinte);
    return *donnees / fs::path(dossier) /
           (coquille::en_hexa(coquille::VueOctets(std::span(empreinte, 16))) + std::string(extension));
}

std::expected<std::vector<std::uint8_t>, std::string> lire_brouillon(const fs::path& chemin, std::uint64_t taille_max)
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
    if (static_cast<std::uint64_t>(st.st_size) > taille_max || trop_vieux) {
        ::unlink(chemin.c_str());
        return std::vector<std::uint8_t>();
    }
    auto contenu = fichiers::lire_octets(chemin, taille_max);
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

std::expected<void, std::string> ecrire_brouillon(const fs::path& chemin, std::span<const std::uint8_t> octets)
{
    // The drafts' folder holds the user's work: private to them.
    std::error_code ec;
    fs::create_directories(chemin.parent_path().parent_path(), ec);
    if (::mkdir(chemin.parent_path().c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    auto secours = fichiers::dossier_de_secours();
    if (!secours)
        return std::unexpected("copie de secours impossible : " + secours.error());
    return fichiers::copie_de_secours(chemin, octets, *secours);
}

void supprimer_brouillon(const fs::path& chemin, std::string_view qui)
{
    std::error_code ec;
    if (!fs::remove(chemin, ec) && ec && ec != std::errc::no_such_file_or_directory)
        fmt::print(stderr, "{} brouillon non effacé : {}\n", qui, coquille::texte_erreur(ec));
}

std::expected<fs::path, std::string> brouillon_du_fichier(const SorteBrouillon& s, const fs::path& fichier)
{
    return chemin_brouillon(s.dossier, fichier, s.extension);
}

namespace {

using Reponse = std::expected<cadre::ReponseIpc, std::string>;

std::expected<fs::path, std::string> brouillon_de_fenetre(const SorteBrouillon& s, cadre::Extraction& x)
{
    auto fichier = fichier_de_fenetre(x.appli(), s.sorte, x.requete().fenetre);
    if (!fichier)
        return std::unexpected(fichier.error());
    return brouillon_du_fichier(s, *fichier);
}

} // namespace

void commande_brouillon_lire(cadre::Appel& appel, const SorteBrouillon& s)
{
    cadre::repondre_avec(appel, [&s](cadre::Extraction& x) -> Reponse {
        auto chemin = brouillon_de_fenetre(s, x);
        if (!chemin)
            return std::unexpected(chemin.error());
        auto r = lire_brouillon(*chemin, s.taille_max);
        if (!r)
            return std::unexpected(r.error());
        return cadre::ReponseIpc::brut(std::move(*r));
    });
}

void commande_brouillon_ecrire(cadre::Appel& appel, const SorteBrouillon& s)
{
    cadre::repondre_avec(appel, [&s](cadre::Extraction& x) -> Reponse {
        auto envoi = envoi_de_fenetre(x, s.sorte);
        if (!envoi)
            return std::unexpected(envoi.error());
        const auto& [fichier, octets] = *envoi;
        if (auto v = s.verifier(fichier, octets); !v)
            return std::unexpected(v.error());
        auto chemin = brouillon_du_fichier(s, fichier);
        if (!chemin)
            return std::unexpected(chemin.error());
        if (auto e = ecrire_brouillon(*chemin, octets); !e)
            return std::unexpected(e.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

void commande_brouillon_effacer(cadre::Appel& appel, const SorteBrouillon& s)
{
    cadre::repondre_avec(appel, [&s](cadre::Extraction& x) -> Reponse {
        auto fichier = fichier_de_fenetre(x.appli(), s.sorte, x.requete().fenetre);
        if (!fichier)
            return std::unexpected(fichier.error());
        if (auto chemin = brouillon_du_fichier(s, *fichier))
            supprimer_brouillon(*chemin, s.qui);
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::documents
