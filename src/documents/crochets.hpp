// What the modules built on this one plug into it, where it must reach them. Set once at
// start-up by the program, before the first window opens; left empty, the matching step is
// skipped.
#pragma once

#include <functional>
#include <string>

#include "cadre/application.hpp"

namespace zizuze::documents {

struct CrochetsDocuments {
    // The closing sequence a quit choice carries out (the side notes module's): the windows
    // but the documents go; `quitter` closes the documents too.
    std::function<void(const cadre::Application&, bool quitter)> sequence_fermeture;
};

CrochetsDocuments& crochets_documents();

} // namespace zizuze::documents
