#include "impression/operation.hpp"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>
#include <poppler.h>

namespace zizuze::impression {

namespace {

// The backend marks each of its windows with its label under this key.
constexpr const char* CLE_LABEL = "zizuze-label";

GtkWindow* fenetre_native(const std::string& label)
{
    GtkWindow* trouvee = nullptr;
    GList* toutes = gtk_window_list_toplevels();
    for (GList* l = toutes; l && !trouvee; l = l->next) {
        auto* t = static_cast<const char*>(g_object_get_data(G_OBJECT(l->data), CLE_LABEL));
        if (t && label == t)
            trouvee = GTK_WINDOW(l->data);
    }
    g_list_free(toutes);
    return trouvee;
}

void dessiner_page(GtkPrintOperation*, GtkPrintContext* contexte, gint numero, gpointer donnees)
{
    auto* document = static_cast<PopplerDocument*>(donnees);
    PopplerPage* page = poppler_document_get_page(document, numero);
    if (!page)
        return;
    double pl = 0, ph = 0;
    poppler_page_get_size(page, &pl, &ph);
    const double l = gtk_print_context_get_width(contexte);
    const double h = gtk_print_context_get_height(contexte);
    const bool tourner = pl > 0 && ph > 0 && (pl > ph) != (l > h);
    const double lv = tourner ? ph : pl;
    const double hv = tourner ? pl : ph;
    const double echelle = lv > 0 && hv > 0 ? std::min({1.0, l / lv, h / hv}) : 1.0;
    cairo_t* cr = gtk_print_context_get_cairo_context(contexte);
    cairo_save(cr);
    cairo_scale(cr, echelle, echelle);
    if (tourner) {
        cairo_translate(cr, ph, 0);
        cairo_rotate(cr, M_PI / 2);
    }
    poppler_page_render_for_printing(page, cr);
    cairo_restore(cr);
    g_object_unref(page);
}

void operation_finie(GtkPrintOperation* operation, GtkPrintOperationResult, gpointer)
{
    g_object_unref(operation);
}

} // namespace

std::expected<void, std::string> imprimer_pdf_fenetre(const DemandeImpression& demande)
{
    GtkWindow* fenetre = fenetre_native(demande.fenetre);
    if (!fenetre)
        return std::unexpected("fenêtre introuvable");
    GBytes* octets = g_bytes_new(demande.octets.data(), demande.octets.size());
    GError* erreur = nullptr;
    PopplerDocument* document = poppler_document_new_from_bytes(octets, nullptr, &erreur);
    g_bytes_unref(octets);
    if (erreur)
        g_error_free(erreur);
    if (!document || poppler_document_get_n_pages(document) < 1) {
        if (document)
            g_object_unref(document);
        return std::unexpected("PDF illisible : aucune page ne peut en être lue");
    }
    // Settings taken anew for every request; nothing is kept between them.
    GtkPrintSettings* reglages = gtk_print_settings_new();
    if (!reglages) {
        g_object_unref(document);
        return std::unexpected("réglages d'impression indisponibles");
    }
    GtkPrintOperation* operation = gtk_print_operation_new();
    if (!operation) {
        g_object_unref(reglages);
        g_object_unref(document);
        return std::unexpected("impression refusée : le système d’impression n’a pas pu la préparer");
    }
    gtk_print_operation_set_print_settings(operation, reglages);
    g_object_unref(reglages);
    gtk_print_operation_set_job_name(operation, demande.titre.c_str());
    gtk_print_operation_set_n_pages(operation, poppler_document_get_n_pages(document));
    gtk_print_operation_set_unit(operation, GTK_UNIT_POINTS);
    gtk_print_operation_set_show_progress(operation, TRUE);
    // The document lives as long as the operation.
    g_object_set_data_full(G_OBJECT(operation), "zizuze-document", document, g_object_unref);
    g_signal_connect(operation, "draw-page", G_CALLBACK(dessiner_page), document);
    // The operation's own reference goes when it is done; this function keeps one for the run.
    g_object_ref(operation);
    g_signal_connect(operation, "done", G_CALLBACK(operation_finie), nullptr);

    GtkPrintOperationAction action = GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG;
    if (demande.vers_fichier) {
        action = GTK_PRINT_OPERATION_ACTION_EXPORT;
        gtk_print_operation_set_export_filename(operation, demande.vers_fichier->c_str());
    } else {
        // The dialog stays with its window; the request is answered once it is up.
        gtk_print_operation_set_allow_async(operation, TRUE);
    }
    const GtkPrintOperationResult resultat = gtk_print_operation_run(operation, action, fenetre, &erreur);
    g_object_unref(operation);
    if (resultat == GTK_PRINT_OPERATION_RESULT_ERROR) {
        std::string texte = erreur && erreur->message ? erreur->message : "impression refusée : le système d’impression n’a pas pu la préparer";
        if (erreur)
            g_error_free(erreur);
        return std::unexpected(texte);
    }
    return {};
}

} // namespace zizuze::impression
