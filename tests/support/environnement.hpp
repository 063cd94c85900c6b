// Test support: each test owns its temporary HOME and XDG folders, and can run real tools.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class DossierTemporaire {
public:
    explicit DossierTemporaire(std::string_view prefixe = "zizuze-test");
    ~DossierTemporaire();
    DossierTemporaire(const DossierTemporaire&) = delete;
    DossierTemporaire& operator=(const DossierTemporaire&) = delete;

    const std::filesystem::path& chemin() const { return chemin_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return chemin_ / p; }

private:
    std::filesystem::path chemin_;
};

// HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and TMPDIR pointed at
// a private temporary tree for the object's lifetime; the old values come back afterwards.
class EnvironnementIsole {
public:
    EnvironnementIsole();
    ~EnvironnementIsole();
    EnvironnementIsole(const EnvironnementIsole&) = delete;
    EnvironnementIsole& operator=(const EnvironnementIsole&) = delete;

    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path donnees() const;  // $XDG_DATA_HOME
    std::filesystem::path config() const;   // $XDG_CONFIG_HOME
    std::filesystem::path temporaire() const; // $TMPDIR

    // Sets (or, with nullopt, unsets) one more variable, restored at the end.
    void definir(const std::string& nom, const std::optional<std::string>& valeur);

private:
    DossierTemporaire racine_;
    std::filesystem::path home_;
    std::map<std::string, std::optional<std::string>> anciens_;
};

struct ResultatCommande {
    int code = -1;          // exit status, or 128 + signal
    std::string sortie;     // standard output
    std::string erreurs;    // standard error
};

// Runs a program directly (no shell) and waits for it; both outputs are collected.
ResultatCommande executer(const std::vector<std::string>& arguments,
                          const std::optional<std::string>& entree = std::nullopt);

// True when the program is found on PATH.
bool outil_present(const std::string& nom);

// The file's custom icon ("metadata::custom-icon") as a file manager reads it through gio;
// empty when none.
std::string icone_personnalisee(const std::filesystem::path& fichier);

// Makes `dossier` a LibreOffice profile (for `-env:UserInstallation=file://<dossier>`) that has
// already seen the installed version: until a profile records one, every start of soffice runs
// LibreOffice's graphics self-tests, most of a conversion's processor time, and a headless start
// never records it. Returns `dossier`.
std::filesystem::path profil_libreoffice(const std::filesystem::path& dossier);

// Sets the per-user inotify watch limit of this process's user namespace (a test that runs
// itself under `unshare -r` lowers it for itself alone); false when it cannot.
bool limite_surveillances(int n);
// Likewise for the limit of inotify instances.
bool limite_instances_inotify(int n);
// Runs the test `test` ("Suite.Nom") of this very test program again in a user namespace of
// its own, where it may set those limits for itself alone, with `variable` set to `valeur`;
// the failure text, empty when that test passed.
std::string relancer_sous_espace_utilisateur(const std::string& test, const std::string& variable,
                                             const std::string& valeur);

// Folders of the source tree and the build tree (set by CTest, with fallbacks).
std::filesystem::path dossier_sources();
std::filesystem::path dossier_build();

std::string lire_fichier(const std::filesystem::path& chemin);
void ecrire_fichier(const std::filesystem::path& chemin, std::string_view contenu);

} // namespace zizuze::test
