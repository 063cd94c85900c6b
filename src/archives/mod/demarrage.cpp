#include "archives/mod/demarrage.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "archives/mod/fenetres.hpp"
#include "cadre/application.hpp"
#include "cadre/moteur.hpp"
#include "coquille/systeme.hpp"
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

std::vector<ExtractionCoupee> archives_nettoyer_dossiers()
{
    // Extractions that did not finish (a killed worker, the end of the session) first: what
    // they left hidden goes before anything else of the start.
    auto coupees = nettoyer_journaux_extraction(dossier_travail_archives(DOSSIER_EXTRACTIONS));
    const auto maintenant = std::chrono::system_clock::now();
    for (const char* nom : {"apercus", "glisser", "recus"})
        nettoyer_dossier_travail(dossier_travail_archives(nom), maintenant);
    return coupees;
}

namespace {

struct TextesCoupure {
    std::string_view langue, titre;
    std::string_view aucun, un, plusieurs; // the kept files; {} their count
    std::string_view un_abime, plusieurs_abimes; // files found without their bytes; {} their count
    std::string_view phrase;               // {} the archive, the folder, the kept files
};

constexpr TextesCoupure TEXTES_COUPURE[] = {
    {"fr", "Extraction interrompue", "aucun fichier n'a été gardé", "1 fichier a été gardé",
     "{} fichiers ont été gardés", " ; 1 fichier est incomplet", " ; {} fichiers sont incomplets",
     "L'extraction de « {} » vers « {} » a été interrompue : {}, le reste n'a pas été extrait."},
    {"en", "Extraction interrupted", "no file was kept", "1 file was kept", "{} files were kept",
     "; 1 file is incomplete", "; {} files are incomplete",
     "The extraction of \u201c{}\u201d to \u201c{}\u201d was interrupted: {}, the rest was not extracted."},
    {"es", "Extracción interrumpida", "no se ha conservado ningún archivo", "se ha conservado 1 archivo",
     "se han conservado {} archivos", "; 1 archivo está incompleto", "; {} archivos están incompletos",
     "La extracción de «{}» en «{}» se ha interrumpido: {}, el resto no se ha extraído."},
    {"de", "Entpacken unterbrochen", "keine Datei wurde behalten", "1 Datei wurde behalten",
     "{} Dateien wurden behalten", "; 1 Datei ist unvollständig", "; {} Dateien sind unvollständig",
     "Das Entpacken von \u201e{}\u201c nach \u201e{}\u201c wurde unterbrochen: {}, der Rest wurde nicht entpackt."},
    {"it", "Estrazione interrotta", "nessun file è stato conservato", "1 file è stato conservato",
     "{} file sono stati conservati", "; 1 file è incompleto", "; {} file sono incompleti",
     "L'estrazione di «{}» in «{}» è stata interrotta: {}, il resto non è stato estratto."},
};

const TextesCoupure& textes_coupure(std::string_view langue)
{
    for (const auto& t : TEXTES_COUPURE)
        if (t.langue == langue)
            return t;
    return TEXTES_COUPURE[1];
}

} // namespace

std::string titre_extraction_coupee(std::string_view langue)
{
    return std::string(textes_coupure(langue).titre);
}

std::string texte_extraction_coupee(const ExtractionCoupee& c, std::string_view langue)
{
    const auto& t = textes_coupure(langue);
    const std::string gardes = c.gardes == 0   ? std::string(t.aucun)
                               : c.gardes == 1 ? std::string(t.un)
                                               : fmt::format(fmt::runtime(t.plusieurs), c.gardes);
    // Files that have their name but not their bytes (the machine stopped before they reached
    // the disk) are not kept: the user is told to look at them.
    const std::string abimes = c.abimes == 0   ? std::string()
                               : c.abimes == 1 ? std::string(t.un_abime)
                                               : fmt::format(fmt::runtime(t.plusieurs_abimes), c.abimes);
    return fmt::format(fmt::runtime(t.phrase), c.archive.filename().string(), c.destination.string(),
                       gardes + abimes);
}

void archives_nettoyer_et_dire(const cadre::Application& appli)
{
    for (const auto& c : archives_nettoyer_dossiers()) {
        // A record of an older version names neither: nothing to tell.
        if (c.archive.empty() || c.destination.empty())
            continue;
        std::fprintf(stderr, "archives : extraction interrompue : %s vers %s : %llu fichier(s) gardé(s), %llu inachevé(s) retiré(s)\n",
                     c.archive.c_str(), c.destination.c_str(), static_cast<unsigned long long>(c.gardes),
                     static_cast<unsigned long long>(c.retires));
        cadre::Notification n;
        const auto langue = coquille::langue_systeme();
        n.titre = titre_extraction_coupee(langue);
        n.corps = texte_extraction_coupee(c, langue);
        if (auto r = appli.notifier(n); !r)
            std::fprintf(stderr, "archives : notification impossible : %s\n", r.error().c_str());
    }
}

} // namespace zizuze::archives
