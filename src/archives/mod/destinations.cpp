#include "archives/mod/destinations.hpp"

#include "fichiers/documents_locaux.hpp"
#include "plateforme/dossiers.hpp"

namespace zizuze::archives {

namespace fs = std::filesystem;

fs::path dossier_telechargements_ou_secours()
{
    if (auto d = fichiers::dossier_telechargements())
        return *d;
    if (auto prive = plateforme::dossier_temporaire_prive())
        return *prive;
    return plateforme::dossier_temporaire_systeme();
}

fs::path parent_par_defaut(const fs::path& archive, bool recu)
{
    if (!recu && archive.has_parent_path() && archive.parent_path() != archive)
        return archive.parent_path();
    return dossier_telechargements_ou_secours();
}

} // namespace zizuze::archives
