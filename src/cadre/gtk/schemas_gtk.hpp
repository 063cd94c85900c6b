// URI-scheme requests of WebKit as the core sees them: the request read out (method,
// address, headers, body) and a responder that any thread may answer; the answer is
// handed back to WebKit on the main thread.
#pragma once

#include <cstddef>
#include <memory>

#include <webkit2/webkit2.h>

#include "cadre/gtk/file_principale.hpp"
#include "cadre/schema.hpp"

namespace zizuze::cadre::gtk {

// Bodies above this are refused by the callers that ask (far above the largest document a
// page sends, even written as an array of numbers).
inline constexpr std::size_t PLAFOND_CORPS = std::size_t(512) << 20;

// With trop_gros given, a body past PLAFOND_CORPS is not read further: the body comes back
// empty and *trop_gros is set.
RequeteHttp lire_requete(WebKitURISchemeRequest* r, bool* trop_gros = nullptr);

// Keeps the request alive until answered; an answer after the backend is gone is dropped.
RepondeurSchema repondeur_pour(WebKitURISchemeRequest* r, const std::shared_ptr<FilePrincipale>& file);

// Main thread only.
void finir_requete(WebKitURISchemeRequest* r, coquille::ReponseLocale reponse);

// A page of the embedded table, decompressed on a thread of its own; false when the table
// has no such path (the core's own pages are asked next).
bool servir_page_locale(const RequeteHttp& requete, RepondeurSchema& repondeur);

} // namespace zizuze::cadre::gtk
