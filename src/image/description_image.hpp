// The picture windows as the document windows' infrastructure knows them: their description
// (documents/sortes/descriptions.hpp), handed over by the program at start.
#pragma once

#include "documents/sortes/descriptions.hpp"

namespace zizuze::image {

const documents::DescriptionSorte& description_image();

} // namespace zizuze::image
