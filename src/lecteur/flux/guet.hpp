// Waiting on a conversion's folder: a file created, closed after writing or renamed into it
// ends the wait at once (inotify), so a segment is handed over as soon as ffmpeg makes it.
// Without inotify the wait is a plain sleep of its whole length.
#pragma once

#include <chrono>
#include <filesystem>

namespace zizuze::lecteur {

class GuetDossier {
public:
    // Watches from now on: what happens after this is seen by the next wait.
    explicit GuetDossier(std::filesystem::path dossier);
    ~GuetDossier();
    GuetDossier(const GuetDossier&) = delete;
    GuetDossier& operator=(const GuetDossier&) = delete;

    const std::filesystem::path& dossier() const { return dossier_; }

    // At most `delai`, until something happened in the folder since the watch began or since
    // the last wait that saw something: true when that is what ended it.
    bool attendre(std::chrono::milliseconds delai);

private:
    std::filesystem::path dossier_;
    int fd_ = -1;
};

} // namespace zizuze::lecteur
