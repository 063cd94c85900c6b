// Hostile bytes through the zip repair: written to a file, rebuilt into another, which
// must then open as a zip.
#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/reparation.hpp"
#include "archives_coeur/zip/lecteur.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace zizuze::archives;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    // One private folder for the run, removed at exit.
    static const struct Dossier {
        fs::path chemin;
        Dossier() {
            std::string modele = (fs::temp_directory_path() / "fuzz-reparation-XXXXXX").string();
            if (!::mkdtemp(modele.data())) std::abort();
            chemin = modele;
        }
        ~Dossier() {
            std::error_code ec;
            fs::remove_all(chemin, ec);
        }
    } temporaire;
    const fs::path& dossier = temporaire.chemin;
    const fs::path entree = dossier / "entree.zip", sortie = dossier / "sortie.zip";
    {
        std::ofstream f(entree, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(donnees), static_cast<std::streamsize>(taille));
    }
    ControleTache controle;
    auto r = reparer_zip(entree, sortie, controle);
    if (r) {
        auto f = FichierLecture::ouvrir(sortie);
        if (!f) std::abort();
        auto a = ArchiveZip::ouvrir(**f);
        if (!a || a->entrees().size() < r->sauves) std::abort();
    }
    return 0;
}
