// The file-system change notifier of the library watch: inotify, one watch per folder of
// each watched tree, new subfolders watched as they appear. Its "channel" is the inotify
// descriptor read by the watch loop; closing the notifier ends the loop.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plateforme/instance_inotify.hpp"

namespace zizuze::musique {

struct EvenementVeille {
    std::vector<std::filesystem::path> chemins;
    bool acces = false;      // a file was only read or opened
    bool relecture = false;  // the kernel lost events: rescan everything
    std::optional<std::string> erreur; // an error of the notifier
    bool reprise = false;    // watched again after a failure: walk these folders anew
};

class VeilleurMusique {
public:
    static std::expected<std::shared_ptr<VeilleurMusique>, std::string> creer();
    ~VeilleurMusique();
    VeilleurMusique(const VeilleurMusique&) = delete;
    VeilleurMusique& operator=(const VeilleurMusique&) = delete;

    // Watches the folder and every folder below it.
    std::expected<void, std::string> surveiller(const std::filesystem::path& racine);
    std::expected<void, std::string> oublier(const std::filesystem::path& racine);

    enum class Attente { evenements, rien, ferme };
    // Waits up to `delai` for events (appended to `sortie`).
    Attente attendre(std::chrono::milliseconds delai, std::vector<EvenementVeille>& sortie);
    // A folder watched again after its watch failed: what changed in it meanwhile was never
    // told, so its next wait hands it over to be walked anew.
    void relire_apres_reprise(const std::filesystem::path& dossier);
    // Closes the channel: the watch loop ends at its next wait.
    void fermer();

    std::size_t nombre_surveillances() const;
    // The watched roots below which some folder could not be watched (watch limit reached,
    // say): the folder is left out until its root is watched again.
    std::vector<std::filesystem::path> racines_en_echec() const;

private:
    explicit VeilleurMusique(int arret) : arret_(arret) {}
    std::expected<void, std::string> ajouter_arbre(const std::filesystem::path& dossier, bool racine);

    plateforme::InstanceInotify inotify_;
    int arret_;
    mutable std::mutex mutex_;
    std::map<int, std::filesystem::path> dossiers_; // watch descriptor → folder
    std::vector<std::filesystem::path> racines_;
    std::vector<std::filesystem::path> echecs_; // folders below a root whose watch failed
    std::vector<std::filesystem::path> repris_; // folders to walk again (relire_apres_reprise)
};

} // namespace zizuze::musique
