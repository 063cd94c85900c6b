#include "outils_media/paquet.hpp"

#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/zip/format.hpp"
#include "archives_coeur/zip/lecteur.hpp"
#include "coquille/erreurs.hpp"
#include "plateforme/fichier_atomique.hpp"

#include <algorithm>
#include <sys/stat.h>
#include <vector>

#include <fmt/format.h>

namespace zizuze::outils_media {

namespace {

std::string texte_zip(const archives::ErreurZip& e) { return archives::erreur_zip(e, false).texte(); }

bool garde(std::string_view nom)
{
    return std::find(std::begin(MEMBRES_PAQUET), std::end(MEMBRES_PAQUET), nom) != std::end(MEMBRES_PAQUET);
}

} // namespace

std::expected<std::size_t, std::string> paquet_deballer(std::span<const std::uint8_t> octets,
                                                        const std::filesystem::path& dossier)
{
    archives::FluxMemoire flux(octets);
    auto archive = archives::ArchiveZip::ouvrir(flux);
    if (!archive) {
        if (archive.error().genre == archives::ErreurZip::Genre::Invalide &&
            archive.error().message == "end of central directory introuvable")
            return std::unexpected("archive ZIP illisible");
        return std::unexpected("archive ZIP illisible : " + texte_zip(archive.error()));
    }
    std::size_t ecrits = 0;
    const auto& entrees = archive->entrees();
    for (std::size_t i = 0; i < entrees.size(); ++i) {
        const auto& e = entrees[i];
        if (!garde(e.nom))
            continue;
        if (e.methode != 0 && e.methode != 8)
            return std::unexpected(fmt::format("{} : méthode de compression {} non prise en charge", e.nom, e.methode));
        auto lecteur = archive->ouvrir_entree(flux, i, std::nullopt);
        if (!lecteur)
            return std::unexpected(fmt::format("{} : {}", e.nom, texte_zip(lecteur.error())));
        if (e.taille > (std::uint64_t(1) << 31))
            return std::unexpected(fmt::format("{} : taille inattendue", e.nom));
        // Read by blocks: memory follows the bytes that really come, never the declared size,
        // and one byte more than declared tells a member that is longer than it says.
        std::vector<std::uint8_t> contenu;
        std::vector<std::uint8_t> bloc(1 << 16);
        for (;;) {
            auto lu = (*lecteur)->lire_plein(bloc);
            if (!lu)
                return std::unexpected(fmt::format("{} : {}", e.nom, archives::erreur_zip_es(lu.error(), false).texte()));
            contenu.insert(contenu.end(), bloc.begin(), bloc.begin() + static_cast<std::ptrdiff_t>(*lu));
            if (contenu.size() > e.taille)
                return std::unexpected(fmt::format("{} : taille inattendue", e.nom));
            if (*lu < bloc.size())
                break;
        }
        if (contenu.size() != e.taille)
            return std::unexpected(fmt::format("{} : taille inattendue", e.nom));
        const auto chemin = dossier / e.nom;
        const std::string_view vue(reinterpret_cast<const char*>(contenu.data()), contenu.size());
        if (auto r = plateforme::remplacer_fichier(chemin, vue); !r)
            return std::unexpected(fmt::format("{} : {}", e.nom, coquille::texte_erreur_systeme(r.error())));
        // The programs must be able to start before the folder takes its final name.
        if ((e.nom == "ffmpeg" || e.nom == "ffprobe") && ::chmod(chemin.c_str(), 0755) != 0)
            return std::unexpected(fmt::format("{} : {}", e.nom, coquille::texte_erreur_systeme(errno)));
        ++ecrits;
    }
    if (ecrits < MEMBRES_MINIMUM)
        return std::unexpected(fmt::format("paquet incomplet ({} fichiers)", ecrits));
    return ecrits;
}

} // namespace zizuze::outils_media
