// How the commands of an archive window begin and end: the calling window (guard, state,
// archive), the file dialogs they show over it, and the answer of a task they start.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "archives/etat.hpp"
#include "archives/mod/fenetres.hpp"
#include "cadre/aiguillage.hpp"
#include "cadre/dialogues.hpp"

namespace zizuze::archives {

using ReponseCommande = std::expected<cadre::ReponseIpc, std::string>;

// The calling window: the guard on its label first, then the archives state.
struct AppelFenetre {
    std::string label;
    std::string cle;  // after "archives-"
    std::shared_ptr<Archives> archives;
};

// The same and the window's archive ("aucune-archive:" without one).
struct AppelArchive : AppelFenetre {
    ArchiveDeFenetre archive;
};

// Kinds of parameter for cadre::lire_parametres, read after the call's own keys.
struct FenetreAppelee {
    std::expected<AppelFenetre, std::string> lire(const cadre::Extraction& x) const;
};
struct ArchiveAppelee {
    std::expected<AppelArchive, std::string> lire(const cadre::Extraction& x) const;
};
inline constexpr FenetreAppelee fenetre_appelee{};
inline constexpr ArchiveAppelee archive_appelee{};

// Starts the window's background task and answers its identifier.
ReponseCommande repondre_tache(const AppelFenetre& appel, std::string genre, const nlohmann::json& requete,
                               std::optional<std::filesystem::path> chemin);

// Changes the window's sources under the windows' lock ("es:fenêtre inconnue" without an
// entry) and answers their view.
ReponseCommande repondre_sources_changees(const AppelFenetre& appel,
                                          const std::function<void(std::vector<std::filesystem::path>&)>& changer);

// What the user chose in a file dialog; nothing when cancelled. Failures are "es:" texts.
std::expected<std::vector<std::string>, std::string> choix_dialogue(const cadre::Application& appli,
                                                                    const cadre::DemandeDialogue& d);

// The one path chosen in a file dialog; none when cancelled; "es:<refus>" when it is not local.
std::expected<std::optional<std::filesystem::path>, std::string>
chemin_choisi(const cadre::Application& appli, const cadre::DemandeDialogue& d, std::string_view refus);

} // namespace zizuze::archives
