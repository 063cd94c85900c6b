// Diagnostic lines of the media tools ("médiathèque : …"), one whole write each.
#pragma once

#include <string_view>

namespace zizuze::outils_media::detail {

void journaliser(std::string_view ligne);

} // namespace zizuze::outils_media::detail
