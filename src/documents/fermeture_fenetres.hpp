// Close requests of the document windows: the user's close goes through the page (its
// close function, or the close confirmation of a PDF with unsaved work), and an office,
// text, picture or video page that does not acknowledge is closed anyway 2.5 s later. On
// destruction, the window's entries leave the kinds' states.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "cadre/application.hpp"
#include "cadre/ipc.hpp"
#include "documents/sortes.hpp"

namespace zizuze::documents {

// Installed by the shared window opener on a newly created window of a kind with files
// (documents/sortes/descriptions.hpp); other kinds are left alone.
void installer_fermeture_document(const cadre::Fenetre& fenetre, const DescriptionSorte& sorte);

// The script handed to a page on a close request of its window.
std::string script_fermeture_page(const DescriptionSorte& sorte);

// Watchdog of one close request: after the delay, on the main thread, a page that has not
// acknowledged this request has its window destroyed.
std::expected<void, std::string> surveiller_fermeture(const cadre::Application& appli, const std::string& label,
                                                     std::uint32_t generation, std::chrono::milliseconds delai);

// IPC command office_fermeture_recue: the calling office, text, picture or video page
// acknowledged the request.
void office_fermeture_recue(cadre::Appel& appel);

inline constexpr std::chrono::milliseconds DELAI_FERMETURE_PAGE{2500};

} // namespace zizuze::documents
