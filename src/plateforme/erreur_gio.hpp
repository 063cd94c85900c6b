// A GLib error in the program's own words. The journal and the errors handed to pages are
// French; GLib's texts come in whatever language its translations give (English on most
// systems), so the cause is said from the error's domain and code instead.
#pragma once

#include <string>
#include <string_view>

#include <glib.h>

namespace zizuze::plateforme {

// `repli` when there is no error. A D-Bus error from the other side keeps its name and the
// service's own message; a generic failure this table cannot name keeps GLib's text, the
// only account of what happened.
std::string texte_erreur_gio(const GError* erreur, std::string_view repli = "erreur inconnue");

// The same, then frees the error.
std::string texte_erreur_gio_liberee(GError* erreur, std::string_view repli = "erreur inconnue");

} // namespace zizuze::plateforme
