#include "dossiers_pc/lecture.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "coquille/systeme.hpp"
#include "dossiers_gardes/garde.hpp"
#include "dossiers_pc/chargement.hpp"
#include "dossiers_pc/erreurs.hpp"
#include "dossiers_pc/parcours.hpp"

namespace zizuze::dossiers_pc {

namespace fs = std::filesystem;

std::expected<DossierPc, std::string> trouver_dossier_actif(const std::vector<DossierPc>& dossiers, std::string_view id)
{
    for (const auto& d : dossiers)
        if (d.id == id && d.actif)
            return d;
    return std::unexpected("introuvable");
}

std::expected<FichierOuvert, std::string> ouvrir_fichier_dossier(EtatDossiersPc& etat, std::string_view id,
                                                                 std::string_view rel)
{
    auto copie = avec_donnees_dossiers_pc(etat, [&](DonneesDossiersPc& d) -> std::expected<std::pair<DossierPc, bool>, std::string> {
        auto dossier = trouver_dossier_actif(d.reglages.dossiers, id);
        if (!dossier)
            return std::unexpected(std::move(dossier.error()));
        return std::pair{std::move(*dossier), d.reglages.sous_dossiers};
    });
    if (!copie)
        return std::unexpected(std::move(copie.error()));
    const auto& [dossier, sous_dossiers] = *copie;
    if (!sous_dossiers && rel.find('/') != std::string_view::npos)
        return std::unexpected("interdit");
    const auto interdits = dossiers_gardes::liste_interdits();
    // The listed names are text: a name of other bytes is found again from its text. Doubled,
    // leading and trailing "/" of the page's path drop out here; the guard rules the names.
    const fs::path relatif = coquille::composants_en_octets(dossier.chemin, rel);
    if (auto r = dossiers_gardes::resoudre_chemin_relatif(dossier.chemin, relatif, interdits); !r)
        return std::unexpected(texte_pour_page(r.error()));
    auto ouvert = dossiers_gardes::ouvrir_fichier_regulier(dossier.chemin, relatif, interdits);
    if (!ouvert)
        return std::unexpected(texte_pour_page(ouvert.error()));
    auto& [fd, st] = *ouvert;
    // The path the kernel gives for the open file: the one checked, and the one handed on.
    std::array<char, 4097> tampon{};
    const std::string lien = "/proc/self/fd/" + std::to_string(fd.get());
    const ssize_t n = ::readlink(lien.c_str(), tampon.data(), tampon.size() - 1);
    if (n <= 0 || static_cast<std::size_t>(n) >= tampon.size() - 1)
        return std::unexpected("interdit");
    FichierOuvert f;
    f.chemin = fs::path(std::string(tampon.data(), static_cast<std::size_t>(n)));
    f.taille = static_cast<std::uint64_t>(st.st_size);
    f.modifie = coquille::date_en_ms({st.st_mtim.tv_sec, st.st_mtim.tv_nsec});
    f.fd = std::move(fd);
    return f;
}

std::expected<std::vector<std::uint8_t>, std::string> lire_fichier_plafonne(dossiers_gardes::Fd fd,
                                                                           std::uint64_t plafond)
{
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return std::unexpected(dossiers_gardes::texte_erreur_disque(errno));
    if (static_cast<std::uint64_t>(st.st_size) > plafond)
        return std::unexpected("taille");
    std::vector<std::uint8_t> octets;
    octets.reserve(static_cast<std::size_t>(st.st_size));
    std::array<std::uint8_t, 65536> tampon{};
    for (;;) {
        const std::uint64_t reste = plafond + 1 - octets.size();
        const ssize_t n = ::read(fd.get(), tampon.data(), static_cast<std::size_t>(std::min<std::uint64_t>(reste, tampon.size())));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(dossiers_gardes::texte_erreur_disque(errno));
        }
        if (n == 0)
            break;
        octets.insert(octets.end(), tampon.begin(), tampon.begin() + n);
        if (octets.size() > plafond)
            return std::unexpected("taille"); // the file grew since its size was read
    }
    return octets;
}

} // namespace zizuze::dossiers_pc
