#include "cadre/gtk/ouvreur_linux.hpp"

#include <filesystem>
#include <memory>
#include <gio/gio.h>

#include "cadre/url.hpp"
#include "plateforme/erreur_gio.hpp"

namespace zizuze::cadre::gtk {

namespace {

std::string message_erreur(GError* e, const std::string& repli)
{
    return plateforme::texte_erreur_gio_liberee(e, repli);
}

std::string uri_fichier(const std::string& chemin)
{
    GFile* f = g_file_new_for_path(chemin.c_str());
    gchar* u = g_file_get_uri(f);
    std::string r = u;
    g_free(u);
    g_object_unref(f);
    return r;
}

} // namespace

std::expected<void, std::string> ouvrir_avec_le_systeme(const std::string& cible)
{
    std::string uri;
    if (std::filesystem::path(cible).is_absolute())
        uri = uri_fichier(cible);
    else if (analyser_url(cible))
        uri = cible;
    else
        return std::unexpected("adresse ou chemin illisible : " + cible);
    GError* e = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &e))
        return std::unexpected("ouverture impossible : " + message_erreur(e, uri));
    return {};
}

namespace {

// Only a folder goes to the default handler: for a file it would be its application, which
// may run it.
std::expected<void, std::string> ouvrir_dossier(const std::filesystem::path& dossier)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(dossier, ec))
        return std::unexpected("dossier introuvable : " + dossier.string());
    return ouvrir_avec_le_systeme(dossier.string());
}

} // namespace

std::expected<void, std::string> reveler_dans_dossier(const std::string& chemin)
{
    std::filesystem::path p(chemin);
    if (!p.is_absolute())
        return std::unexpected("chemin absolu attendu");
    std::error_code ec;
    if (!std::filesystem::is_directory(p.parent_path(), ec))
        return std::unexpected("dossier introuvable : " + p.parent_path().string());
    GError* e = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
    if (!bus) {
        g_clear_error(&e);
        return ouvrir_dossier(p.parent_path());
    }
    // Answered later on the main loop, so a slow file manager never holds the windows up;
    // without one, the folder opens with its default handler.
    std::string u = uri_fichier(chemin);
    const gchar* uris[] = {u.c_str(), nullptr};
    auto* dossier = new std::string(p.parent_path().string());
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* resultat, gpointer donnee) {
            std::unique_ptr<std::string> dossier(static_cast<std::string*>(donnee));
            GError* erreur = nullptr;
            GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), resultat, &erreur);
            if (r) {
                g_variant_unref(r);
                return;
            }
            g_clear_error(&erreur);
            (void)ouvrir_dossier(*dossier);
        },
        dossier);
    g_object_unref(bus);
    return {};
}

} // namespace zizuze::cadre::gtk
