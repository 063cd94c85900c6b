#include "archives/mod/demarrage.hpp"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "archives/mod/fenetres.hpp"
#include "archives_coeur/journal_extraction.hpp"
#include "plateforme/lecture_fichier.hpp"
#include "plateforme/mise_de_cote.hpp"

namespace zizuze::archives {

namespace fs = std::filesystem;

void charger_compte_enfant(Archives& archives)
{
    auto chemin = chemin_archives_json();
    if (!chemin)
        return;
    auto contenu = plateforme::lire_fichier(*chemin);
    if (!contenu)
        return;
    // A damaged file is set aside; one that is not JSON leaves the flag as it is, as before.
    nlohmann::json v;
    if (auto cause = plateforme::objet_json_abime(*contenu, v)) {
        (void)plateforme::mettre_de_cote(*chemin, "archives", *cause);
        if (v.is_discarded())
            return;
    }
    bool enfant = false;
    if (v.is_object())
        if (auto it = v.find("enfant"); it != v.end() && it->is_boolean())
            enfant = it->get<bool>();
    archives.enfant.store(enfant);
}

void nettoyer_dossier_travail(const fs::path& dossier, std::chrono::system_clock::time_point maintenant)
{
    std::error_code ec;
    fs::directory_iterator it(dossier, ec);
    if (ec)
        return;
    const auto jour = std::chrono::seconds(86400);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return;
        const fs::path chemin = it->path();
        struct stat st{};
        if (::lstat(chemin.c_str(), &st) != 0)
            continue;
        auto modifie = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        if (modifie > maintenant || maintenant - modifie <= jour)
            continue;
        std::error_code ignore;
        if (S_ISDIR(st.st_mode))
            fs::remove_all(chemin, ignore);  // never follows links inside
        else
            fs::remove(chemin, ignore);      // a link goes as a link
    }
}

void archives_nettoyer_dossiers()
{
    const auto maintenant = std::chrono::system_clock::now();
    for (const char* nom : {"apercus", "glisser", "recus"})
        nettoyer_dossier_travail(dossier_travail_archives(nom), maintenant);
    // Extractions that did not finish (a killed worker): their hidden files go.
    nettoyer_journaux_extraction(dossier_travail_archives(DOSSIER_EXTRACTIONS));
}

} // namespace zizuze::archives
