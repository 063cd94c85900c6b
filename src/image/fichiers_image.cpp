#include "image/fichiers_image.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include "coquille/erreurs.hpp"
#include "coquille/texte.hpp"
#include "documents/sortes/fenetres.hpp"
#include "fichiers/lecture.hpp"
#include "plateforme/ascii.hpp"
#include "image/description_image.hpp"

namespace zizuze::image {

namespace fs = std::filesystem;

bool est_fenetre_image(std::string_view label)
{
    return label.starts_with(PREFIXE_IMAGE);
}




bool image_est_bmp_vide(const fs::path& chemin)
{
    auto e = image_extension_reconnue(chemin);
    if (!e || *e != "bmp")
        return false;
    struct stat st{};
    return ::stat(chemin.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}


std::expected<std::vector<std::uint8_t>, std::string> image_lire_fichier(const fs::path& chemin)
{
    auto extension = image_extension_reconnue(chemin);
    if (!extension)
        return std::unexpected("format non pris en charge");
    if (image_est_bmp_vide(chemin))
        return toile_blanche();
    struct stat st{};
    if (::stat(chemin.c_str(), &st) != 0)
        return std::unexpected(coquille::texte_erreur_systeme(errno));
    auto taille = static_cast<std::uint64_t>(st.st_size);
    if (!S_ISREG(st.st_mode) || taille == 0 || taille > TAILLE_MAX_IMAGE)
        return std::unexpected(fmt::format("taille refusée : {} octets", taille));
    auto octets = fichiers::lire_octets(chemin, TAILLE_MAX_IMAGE);
    if (!octets)
        return std::unexpected(octets.error());
    if (!image_sorte_par_contenu(*octets))
        return std::unexpected(fmt::format("le contenu n'est pas une image ({})", *extension));
    return std::move(*octets);
}

std::expected<fs::path, std::string> image_fichier_de_fenetre(const cadre::Application& appli, std::string_view label)
{
    return documents::fichier_de_fenetre(appli, description_image(), label);
}

} // namespace zizuze::image
