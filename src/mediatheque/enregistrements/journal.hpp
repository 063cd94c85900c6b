// The media library's diagnostic lines, written whole to the standard error stream.
#pragma once

#include <string_view>

namespace zizuze::mediatheque {

void journaliser(std::string_view ligne);

} // namespace zizuze::mediatheque
