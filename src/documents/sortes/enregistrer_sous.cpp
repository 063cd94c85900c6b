#include "documents/sortes/enregistrer_sous.hpp"

#include "cadre/aiguillage.hpp"
#include "fichiers/dialogues.hpp"
#include "fichiers/noms.hpp"

namespace zizuze::documents {

namespace fs = std::filesystem;

std::optional<fs::path> nom_etendu_confirme(const cadre::Application& appli, const std::string& label,
                                            const fs::path& choisi, std::string_view extension, std::string_view defaut)
{
    fs::path cible = fichiers::fichiers_comparer_noms(choisi, extension);
    std::error_code ec;
    // A dangling link counts as a file there.
    if (cible == choisi || !fs::exists(fs::symlink_status(cible, ec)))
        return cible;
    auto oui = cadre::attendre_bloquant(
        appli, [appli, label, cible, defaut = std::string(defaut)]() -> std::expected<bool, std::string> {
            return fichiers::remplacement_accepte(appli, label, cible, defaut);
        });
    if (!oui || !*oui)
        return std::nullopt;
    return cible;
}

} // namespace zizuze::documents
