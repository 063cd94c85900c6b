// The recursive watch of the library folders (inotify, one watch per folder, new subfolders
// added as they appear) and the thread that waits until changes settle before asking for a
// pass.
#pragma once

#include "mediatheque/enregistrements/etat.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zizuze::mediatheque {

// One batch of file-system events: the paths they name, and whether events were lost (the
// folders must then be read again).
struct CheminTouche {
    std::filesystem::path chemin;
    bool dossier = false;
    bool operator==(const CheminTouche&) const = default;
};
struct EvenementDossiers {
    std::vector<CheminTouche> chemins;
    bool relire = false;
};
struct ErreurSurveillance {
    std::string texte;
};
// The folders that could not be watched (sent whenever that list changes).
struct DossiersNonSurveilles {
    std::vector<std::filesystem::path> dossiers;
};
using MessageSurveillance = std::variant<EvenementDossiers, ErreurSurveillance, DossiersNonSurveilles>;

// How long a folder that could not be watched (the watch limit reached, say) waits before
// being tried again.
inline constexpr std::chrono::milliseconds REESSAI_SURVEILLANCE{60000};

// The watcher's channel: the delivery thread sends, "mediatheque-surveillance" receives.
class CanalSurveillance {
public:
    void envoyer(MessageSurveillance message);
    void fermer();
    // The next message; none on timeout; nothing and `ferme` when closed and drained.
    std::optional<MessageSurveillance> recevoir(std::chrono::milliseconds attente, bool& ferme);

private:
    std::mutex mutex_;
    std::condition_variable signal_;
    std::deque<MessageSurveillance> file_;
    bool ferme_ = false;
};

// The watcher: owns the inotify instance and its delivery thread. Dropping it ends the
// delivery thread and closes the channel, which ends the settling thread.
class Surveillance {
public:
    // Without an inotify instance (the instance limit reached), the watcher is made all the
    // same: every folder then waits in the not-watched list, and each retry asks for one.
    static std::expected<std::shared_ptr<Surveillance>, std::string>
    creer(std::chrono::milliseconds reessai = REESSAI_SURVEILLANCE);
    ~Surveillance();
    Surveillance(const Surveillance&) = delete;
    Surveillance& operator=(const Surveillance&) = delete;

    // Watches the folder and every subfolder below it (symbolic links not followed). Fails
    // only when the folder itself cannot be watched. Folders that cannot be watched for any
    // other reason than being gone (the root too) are tried again every `reessai` once
    // delivery has started; the folders are to be read again when one of them succeeds.
    std::expected<void, std::string> surveiller(const std::filesystem::path& racine);
    // The folders not watched at the moment.
    std::vector<std::filesystem::path> non_surveilles() const;
    // Starts delivering into the channel.
    std::expected<void, std::string> demarrer();
    std::shared_ptr<CanalSurveillance> canal() const { return canal_; }

private:
    Surveillance() = default;
    struct Interne;
    std::unique_ptr<Interne> interne_;
    std::shared_ptr<CanalSurveillance> canal_;
};

// The settle rules: a check at least every second, 5 s without change for a growing video,
// 2 s after the last other change.
inline constexpr std::chrono::milliseconds ATTENTE_SURVEILLANCE{1000};
inline constexpr std::chrono::milliseconds VIDEO_STABLE{5000};
inline constexpr std::chrono::milliseconds CHANGEMENTS_CALMES{2000};

// The file name of a path counts (whatever its encoding): not a file in progress, and no
// extension or a video or side-file one. Folders always count (a release folder's name has dots).
bool chemin_compte(const std::filesystem::path& chemin, bool dossier);
// The lower-cased extension is one of the 26 video extensions.
bool extension_video(const std::filesystem::path& chemin);

// Body of "mediatheque-surveillance".
void fil_surveillance(std::shared_ptr<CanalSurveillance> canal, std::weak_ptr<ContexteMediatheque> contexte,
                      std::string nom_pc);

} // namespace zizuze::mediatheque
