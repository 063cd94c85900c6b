// A drop site for the drag-out test: a small window at the top-left of the screen that
// takes a text/uri-list, copies each dropped file into its folder, and writes one line per
// event in its journal ("pret", then "depot <uri>").
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtk/gtk.h>

namespace fs = std::filesystem;

namespace {

std::string g_dossier;
std::string g_journal;

void noter(const std::string& ligne)
{
    if (FILE* f = std::fopen(g_journal.c_str(), "a")) {
        std::fprintf(f, "%s\n", ligne.c_str());
        std::fclose(f);
    }
}

void recu(GtkWidget*, GdkDragContext* contexte, gint, gint, GtkSelectionData* donnees, guint, guint temps, gpointer)
{
    gchar** uris = gtk_selection_data_get_uris(donnees);
    bool ok = uris != nullptr;
    for (gchar** u = uris; u && *u; ++u) {
        noter(std::string("depot ") + *u);
        gchar* chemin = g_filename_from_uri(*u, nullptr, nullptr);
        if (!chemin) {
            ok = false;
            continue;
        }
        std::error_code ec;
        fs::copy(chemin, fs::path(g_dossier) / fs::path(chemin).filename(), fs::copy_options::recursive, ec);
        ok = ok && !ec;
        g_free(chemin);
    }
    g_strfreev(uris);
    gtk_drag_finish(contexte, ok, FALSE, temps);
    noter(ok ? "fini" : "echec");
}

gboolean pret(gpointer)
{
    noter("pret");
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    g_dossier = argv[1];
    g_journal = argv[2];
    gtk_init(&argc, &argv);
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w), "cible-depot");
    gtk_window_set_default_size(GTK_WINDOW(w), 180, 180);
    gtk_window_move(GTK_WINDOW(w), 0, 300);
    GtkTargetList* cibles = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_uri_targets(cibles, 0);
    gtk_drag_dest_set(w, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_set_target_list(w, cibles);
    gtk_target_list_unref(cibles);
    g_signal_connect(w, "drag-data-received", G_CALLBACK(recu), nullptr);
    g_signal_connect(w, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(w);
    g_timeout_add(500, pret, nullptr);
    gtk_main();
    return 0;
}
