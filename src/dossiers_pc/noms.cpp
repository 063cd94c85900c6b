#include "dossiers_pc/noms.hpp"

#include <vector>

#include "coquille/texte.hpp"
#include "dossiers_gardes/garde.hpp"

namespace zizuze::dossiers_pc {

std::string_view nom_par_defaut(std::string_view cle)
{
    if (cle == "telechargements")
        return "T\u00e9l\u00e9chargements";
    if (cle == "documents")
        return "Documents";
    return "Bureau";
}

std::string libelle_chemin(const std::filesystem::path& chemin, const std::optional<std::filesystem::path>& maison)
{
    const auto composants = dossiers_gardes::composants_comparables(chemin);
    if (maison && chemin.is_absolute() && dossiers_gardes::chemin_dans(chemin, *maison)) {
        const auto debut = dossiers_gardes::composants_comparables(*maison).size();
        std::string l = "~";
        for (std::size_t i = debut; i < composants.size(); ++i)
            l += "/" + coquille::texte_depuis_octets(composants[i]);
        return l;
    }
    if (composants.empty())
        return "Dossier";
    return coquille::texte_depuis_octets(composants.back());
}

} // namespace zizuze::dossiers_pc
