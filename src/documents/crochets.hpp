// What the modules built on this one plug into it, where it must reach them: handed over once
// at start-up by the program, before the first window opens (cadre/interfaces.hpp).
#pragma once

#include <functional>
#include <string>

#include "cadre/application.hpp"

namespace zizuze::documents {

struct CrochetsDocuments {
    // Required. The closing sequence a quit choice carries out (the side notes module's): the
    // windows but the documents go; `quitter` closes the documents too.
    std::function<void(const cadre::Application&, bool quitter)> sequence_fermeture;
};

void installer_crochets_documents(CrochetsDocuments crochets);
// What was handed over (read by this module's own steps).
const CrochetsDocuments& crochets_documents();

} // namespace zizuze::documents
