#include "office/fichiers_office.hpp"

#include <cerrno>
#include <sys/stat.h>

#include <fmt/format.h>

#include "coquille/erreurs.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "documents/sortes/fenetres.hpp"
#include "fichiers/lecture.hpp"
#include "fichiers/noms.hpp"
#include "hors_ligne/ouverture.hpp"
#include "plateforme/ascii.hpp"
#include "office/description_office.hpp"

namespace zizuze::office {

namespace fs = std::filesystem;

bool est_fenetre_office(std::string_view label)
{
    return label.size() >= PREFIXE_OFFICE.size() && label.starts_with(PREFIXE_OFFICE);
}

std::optional<std::string> office_extension_reconnue(const fs::path& chemin)
{
    return coquille::extension_bureautique(chemin);
}

bool format_texte(std::string_view extension)
{
    return extension == "csv" || extension == "txt";
}

bool office_contenu_conforme(std::string_view extension, std::span<const std::uint8_t> octets)
{
    return format_texte(extension) ? hors_ligne::ressemble_a_du_texte(octets) : hors_ligne::est_office_ooxml(octets);
}

std::expected<std::vector<std::uint8_t>, std::string> office_lire_contenu(const fs::path& chemin)
{
    auto extension = office_extension_reconnue(chemin);
    if (!extension)
        return std::unexpected("format non pris en charge");
    auto meta = fichiers::metadonnees(chemin);
    if (!meta)
        return std::unexpected(meta.error());
    auto taille = static_cast<std::uint64_t>(meta->st_size);
    const bool regulier = S_ISREG(meta->st_mode);
    if (taille == 0 ? !(regulier && format_texte(*extension)) : (!regulier || taille > TAILLE_MAX_OFFICE))
        return std::unexpected(fmt::format("taille refusée : {} octets", taille));
    auto octets = fichiers::lire_octets(chemin, TAILLE_MAX_OFFICE);
    if (!octets)
        return std::unexpected(octets.error());
    if (!office_contenu_conforme(*extension, *octets))
        return std::unexpected("le contenu ne correspond pas à l'extension");
    return std::move(*octets);
}

std::string office_nom_par_defaut(std::string_view propose, std::string_view extension)
{
    const std::string propre = fichiers::nom_filtre(propose);
    std::string_view t = propre;
    if (auto p = t.rfind('.'); p != std::string_view::npos &&
                               plateforme::egal_sans_casse_ascii(t.substr(p + 1), extension))
        t = coquille::rogner(t.substr(0, p));
    return fmt::format("{}.{}", t.empty() ? std::string_view("document") : t, extension);
}

std::expected<fs::path, std::string> office_fichier_de_fenetre(const cadre::Application& appli, std::string_view label)
{
    return documents::fichier_de_fenetre(appli, description_office(), label);
}

} // namespace zizuze::office
