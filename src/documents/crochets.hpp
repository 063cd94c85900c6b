// What the modules built on this one plug into it, where it must reach them. Set once at
// start-up by the program, before the first window opens; left empty, the matching step is
// skipped.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "cadre/application.hpp"

namespace zizuze::documents {

struct CrochetsDocuments {
    // The closing sequence a quit choice carries out (the side notes module's): the windows
    // but the documents go; `quitter` closes the documents too.
    std::function<void(const cadre::Application&, bool quitter)> sequence_fermeture;
    // The file the archive window `cle` was opened on, for its record in the open documents;
    // none for an archive a page sent as bytes, or no such window.
    std::function<std::optional<std::filesystem::path>(const cadre::Application&, const std::string& cle)>
        fichier_archive;
    // Whether a task of the archive window `cle` runs or is paused, which an update restart
    // would lose.
    std::function<bool(const cadre::Application&, const std::string& cle)> archive_occupee;
};

CrochetsDocuments& crochets_documents();

} // namespace zizuze::documents
