// The one table of content types by file extension, for the LAN server's file routes and
// for the phone's reads of the shared folders.
#pragma once

#include <string_view>

namespace zizuze::coquille {

// Content type by the extension of the name's last component (ASCII case ignored);
// "application/octet-stream" for no extension, one that is not UTF-8, or an unknown one.
std::string_view type_mime_par_extension(std::string_view nom);

} // namespace zizuze::coquille
