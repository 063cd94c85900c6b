// The text windows as the document windows' infrastructure knows them: their description
// (documents/sortes/descriptions.hpp), handed over by the program at start.
#pragma once

#include "documents/sortes/descriptions.hpp"

namespace zizuze::texte {

const documents::DescriptionSorte& description_texte();

} // namespace zizuze::texte
