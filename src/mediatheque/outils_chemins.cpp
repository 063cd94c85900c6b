#include "mediatheque/outils_chemins.hpp"

#include "mediatheque/json_lire.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zizuze::mediatheque {

namespace {

bool repond_version(const char* nom)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(nom), const_cast<char*>("-version"), nullptr};
    pid_t pid = 0;
    const int r = posix_spawnp(&pid, nom, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0)
        return false;
    int statut = 0;
    while (waitpid(pid, &statut, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(statut) && WEXITSTATUS(statut) == 0;
}

} // namespace

std::optional<std::pair<std::filesystem::path, std::filesystem::path>>
outils_chemins(const std::optional<std::filesystem::path>& dossier)
{
    std::vector<std::filesystem::path> candidats;
    if (dossier)
        candidats.push_back(*dossier / "outils" / "ffmpeg-lgpl-8.1");
    // Read at each lookup; a value that is not UTF-8 text counts as unset.
    if (const char* env = std::getenv("ZIZUZE_FFMPEG_DOSSIER"); env && *env && json::utf8_valide(env))
        candidats.emplace_back(env);
    for (const auto& d : candidats) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(d / "ffmpeg", ec) && std::filesystem::is_regular_file(d / "ffprobe", ec))
            return std::pair{d / "ffmpeg", d / "ffprobe"};
    }
    if (repond_version("ffmpeg") && repond_version("ffprobe"))
        return std::pair<std::filesystem::path, std::filesystem::path>{"ffmpeg", "ffprobe"};
    return std::nullopt;
}

} // namespace zizuze::mediatheque
