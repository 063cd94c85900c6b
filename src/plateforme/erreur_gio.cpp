#include "plateforme/erreur_gio.hpp"

#include <gio/gio.h>

namespace zizuze::plateforme {

namespace {

const char* texte_io(int code)
{
    switch (code) {
    case G_IO_ERROR_NOT_FOUND: return "introuvable";
    case G_IO_ERROR_EXISTS: return "existe déjà";
    case G_IO_ERROR_IS_DIRECTORY: return "est un dossier";
    case G_IO_ERROR_NOT_DIRECTORY: return "n'est pas un dossier";
    case G_IO_ERROR_NOT_EMPTY: return "dossier non vide";
    case G_IO_ERROR_NOT_REGULAR_FILE: return "pas un fichier ordinaire";
    case G_IO_ERROR_FILENAME_TOO_LONG: return "nom trop long";
    case G_IO_ERROR_INVALID_FILENAME: return "nom invalide";
    case G_IO_ERROR_NO_SPACE: return "plus de place sur le disque";
    case G_IO_ERROR_INVALID_ARGUMENT: return "argument invalide";
    case G_IO_ERROR_PERMISSION_DENIED: return "accès refusé";
    case G_IO_ERROR_NOT_SUPPORTED: return "non pris en charge ici";
    case G_IO_ERROR_CLOSED: return "déjà fermé";
    case G_IO_ERROR_CANCELLED: return "annulé";
    case G_IO_ERROR_READ_ONLY: return "en lecture seule";
    case G_IO_ERROR_TIMED_OUT: return "délai dépassé";
    case G_IO_ERROR_BUSY: return "occupé";
    case G_IO_ERROR_HOST_NOT_FOUND: return "hôte introuvable";
    case G_IO_ERROR_CONNECTION_REFUSED: return "connexion refusée";
    case G_IO_ERROR_NOT_CONNECTED: return "non connecté";
    case G_IO_ERROR_NETWORK_UNREACHABLE: return "réseau injoignable";
    case G_IO_ERROR_BROKEN_PIPE: return "connexion coupée";
    default: return nullptr;
    }
}

const char* texte_dbus(int code)
{
    switch (code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER: return "service D-Bus absent";
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT: return "pas de réponse sur D-Bus";
    case G_DBUS_ERROR_ACCESS_DENIED:
    case G_DBUS_ERROR_AUTH_FAILED: return "accès refusé sur D-Bus";
    case G_DBUS_ERROR_UNKNOWN_METHOD:
    case G_DBUS_ERROR_UNKNOWN_INTERFACE:
    case G_DBUS_ERROR_UNKNOWN_OBJECT: return "méthode D-Bus inconnue";
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED: return "bus de session injoignable";
    case G_DBUS_ERROR_INVALID_ARGS: return "arguments D-Bus refusés";
    default: return nullptr;
    }
}

const char* texte_fichier(int code)
{
    switch (code) {
    case G_FILE_ERROR_NOENT: return "introuvable";
    case G_FILE_ERROR_EXIST: return "existe déjà";
    case G_FILE_ERROR_ISDIR: return "est un dossier";
    case G_FILE_ERROR_NOTDIR: return "n'est pas un dossier";
    case G_FILE_ERROR_ACCES:
    case G_FILE_ERROR_PERM: return "accès refusé";
    case G_FILE_ERROR_NOSPC: return "plus de place sur le disque";
    case G_FILE_ERROR_ROFS: return "en lecture seule";
    case G_FILE_ERROR_NAMETOOLONG: return "nom trop long";
    case G_FILE_ERROR_IO: return "erreur d'entrée-sortie";
    default: return nullptr;
    }
}

} // namespace

std::string texte_erreur_gio(const GError* e, std::string_view repli)
{
    if (!e)
        return std::string(repli);
    // A service's own error: its name, and its words (the other program's, not GLib's).
    if (gchar* nom = g_dbus_error_get_remote_error(e)) {
        GError* copie = g_error_copy(e);
        g_dbus_error_strip_remote_error(copie);
        std::string t = std::string("erreur D-Bus ") + nom;
        if (copie->message && *copie->message)
            t += std::string(" : ") + copie->message;
        g_error_free(copie);
        g_free(nom);
        return t;
    }
    const char* t = e->domain == G_IO_ERROR     ? texte_io(e->code)
                    : e->domain == G_DBUS_ERROR ? texte_dbus(e->code)
                    : e->domain == G_FILE_ERROR ? texte_fichier(e->code)
                                                : nullptr;
    if (t)
        return t;
    // A generic failure (G_IO_ERROR_FAILED and the like) has nothing but GLib's text to say
    // what happened: it is kept rather than lost.
    if (e->message && *e->message)
        return e->message;
    const char* domaine = g_quark_to_string(e->domain);
    return "erreur " + std::string(domaine ? domaine : "?") + " " + std::to_string(e->code);
}

std::string texte_erreur_gio_liberee(GError* e, std::string_view repli)
{
    std::string t = texte_erreur_gio(e, repli);
    if (e)
        g_error_free(e);
    return t;
}

} // namespace zizuze::plateforme
