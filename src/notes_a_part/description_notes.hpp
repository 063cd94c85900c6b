// The side notes as a kind of document window (documents/sortes/descriptions.hpp): their
// labels, and what the document base leaves to this module (their record, their state).
#pragma once

#include "documents/sortes/descriptions.hpp"

namespace zizuze::notes_a_part {

// Their row, registered by the program at start.
const documents::DescriptionSorte& description_notes();

} // namespace zizuze::notes_a_part
