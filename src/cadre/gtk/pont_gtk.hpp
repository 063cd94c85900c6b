// The page bridge over WebKitGTK: pages POST each call to the bridge scheme, so the body
// travels as raw bytes and the engine itself supplies the Origin and the calling view.
#pragma once

#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "cadre/gtk/file_principale.hpp"
#include "cadre/moteur.hpp"

namespace zizuze::cadre::gtk {

// window.__ZIZUZE__.invoke(name, args, {headers}) for the top document only.
const std::string& script_pont_gtk();

// What the core's text bridge would post through: nothing goes that way here.
std::string expression_envoi_pont();

// Main thread: one call from a page. The window comes from the view, the origin from the
// engine's Origin header; a call whose origin is not the top document's is a sub-frame's.
void servir_pont(WebKitURISchemeRequest* r, WebKitWebView* vue, const std::string& label, RappelsMoteur* rappels,
                 const std::shared_ptr<FilePrincipale>& file);

} // namespace zizuze::cadre::gtk
