#include "cadre/gtk/dialogues_gtk.hpp"

#include "cadre/gtk/focus_clavier.hpp"

#include <algorithm>
#include <cstdint>

#include <gdk/gdkx.h>
#include <libnotify/notify.h>

#include "cadre/gtk/dessus_du_programme.hpp"
#include "cadre/mots_dialogues.hpp"
#include "coquille/systeme.hpp"

namespace zizuze::cadre::gtk {

namespace {

using Fin = std::function<void(ReponseDialogue)>;

// The dialog's pending time-out (a GLib source id), removed when an answer comes first.
constexpr const char* CLE_DELAI = "zizuze-delai-sans-reponse";

const MotsDialogue& mots()
{
    return mots_dialogue(coquille::langue_systeme());
}

// A consent's first moment on screen: its buttons cannot be clicked and its keys are dropped,
// so that a click or a key meant for the window the user was in cannot answer it. Keys are
// judged by their own time (the X server's), so that a key typed late enough is never lost
// to a busy main loop.
struct Garde {
    GtkWidget* boutons = nullptr;
    GtkWidget* defaut = nullptr;
    std::optional<guint32> fin_serveur; // X server time at which keys count again
    guint source = 0;
    bool finie = false;
};
constexpr const char* CLE_GARDE = "zizuze-garde-consentement";

void finir_garde(Garde& g)
{
    if (g.finie)
        return;
    g.finie = true;
    if (g.source)
        g_source_remove(std::exchange(g.source, 0));
    gtk_widget_set_sensitive(g.boutons, TRUE);
    if (g.defaut)
        gtk_widget_grab_focus(g.defaut);
}

gboolean touche_pendant_garde(GtkWidget* w, GdkEventKey* e, gpointer)
{
    auto* g = static_cast<Garde*>(g_object_get_data(G_OBJECT(w), CLE_GARDE));
    if (!g || g->finie)
        return FALSE;
    // Typed once the moment is over, even if the loop has not yet seen the time go by.
    if (g->fin_serveur && static_cast<gint32>(e->time - *g->fin_serveur) >= 0) {
        finir_garde(*g);
        return FALSE;
    }
    return TRUE;
}

void garder(GtkWidget* w, GtkWidget* boutons, GtkWidget* defaut)
{
    auto* g = new Garde;
    g->boutons = boutons;
    g->defaut = defaut;
    g_object_set_data_full(G_OBJECT(w), CLE_GARDE, g, [](gpointer p) {
        auto* garde = static_cast<Garde*>(p);
        if (garde->source)
            g_source_remove(garde->source);
        delete garde;
    });
    gtk_widget_set_sensitive(boutons, FALSE);
    // The server's time now, before the window is mapped: the moment counts from there.
    gtk_widget_realize(w);
    if (GdkWindow* gw = gtk_widget_get_window(w); gw && GDK_IS_X11_WINDOW(gw))
        g->fin_serveur = gdk_x11_get_server_time(gw) + static_cast<guint32>(GARDE_CONSENTEMENT.count());
    g->source = g_timeout_add(static_cast<guint>(GARDE_CONSENTEMENT.count()), +[](gpointer p) -> gboolean {
        auto* garde = static_cast<Garde*>(p);
        garde->source = 0;
        finir_garde(*garde);
        return G_SOURCE_REMOVE;
    }, g);
    g_signal_connect(w, "key-press-event", G_CALLBACK(touche_pendant_garde), nullptr);
    g_signal_connect(w, "key-release-event", G_CALLBACK(touche_pendant_garde), nullptr);
}

void message(const DemandeDialogue& d, GtkWindow* parent, Fin fin)
{
    GtkMessageType type = d.niveau == DemandeDialogue::Niveau::erreur          ? GTK_MESSAGE_ERROR
                          : d.niveau == DemandeDialogue::Niveau::avertissement ? GTK_MESSAGE_WARNING
                          : d.sorte == DemandeDialogue::Sorte::confirmation   ? GTK_MESSAGE_QUESTION
                                                                                : GTK_MESSAGE_INFO;
    GtkWidget* w = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_NONE, "%s",
                                          d.titre.empty() ? d.texte.c_str() : d.titre.c_str());
    if (!d.titre.empty() && !d.texte.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(w), "%s", d.texte.c_str());
    gtk_window_set_title(GTK_WINDOW(w), d.titre.c_str());
    const bool question = d.sorte == DemandeDialogue::Sorte::confirmation;
    // A question whose yes grants something: refusing is its default.
    const bool consentement = question && d.defaut_annuler;
    const std::string annuler(d.bouton_annuler.empty() ? mots().annuler : d.bouton_annuler);
    const std::string ok(d.bouton_ok.empty() ? mots().ok : d.bouton_ok);
    if (question)
        gtk_dialog_add_button(GTK_DIALOG(w), annuler.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(w), ok.c_str(), GTK_RESPONSE_OK);
    const int defaut = consentement ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK;
    gtk_dialog_set_default_response(GTK_DIALOG(w), defaut);
    g_signal_connect_data(w, "response", G_CALLBACK(+[](GtkDialog* dlg, int reponse, gpointer p) {
                              auto* f = static_cast<Fin*>(p);
                              ReponseDialogue r;
                              r.accepte = reponse == GTK_RESPONSE_OK;
                              Fin appel = std::exchange(*f, nullptr);
                              gtk_widget_destroy(GTK_WIDGET(dlg));
                              if (appel)
                                  appel(std::move(r));
                          }),
                          new Fin(std::move(fin)), [](gpointer p, GClosure*) { delete static_cast<Fin*>(p); },
                          GConnectFlags(0));
    if (d.sans_reponse) {
        const auto ms = static_cast<guint>(std::max<std::int64_t>(d.sans_reponse->count(), 1));
        guint source = g_timeout_add(ms, +[](gpointer dlg) -> gboolean {
            g_object_steal_data(G_OBJECT(dlg), CLE_DELAI);
            gtk_dialog_response(GTK_DIALOG(dlg), GTK_RESPONSE_CANCEL);
            return G_SOURCE_REMOVE;
        }, w);
        g_object_set_data(G_OBJECT(w), CLE_DELAI, GUINT_TO_POINTER(source));
        // Answered or destroyed with its parent first: the time-out goes with it.
        g_signal_connect(w, "destroy", G_CALLBACK(+[](GtkWidget* dlg, gpointer) {
                             if (auto source = GPOINTER_TO_UINT(g_object_steal_data(G_OBJECT(dlg), CLE_DELAI)))
                                 g_source_remove(source);
                         }), nullptr);
    }
    if (question)
        garder_au_dessus_du_programme(GTK_WINDOW(w));
    gtk_widget_show_all(gtk_dialog_get_content_area(GTK_DIALOG(w)));
    if (consentement) {
        GtkWidget* bouton = gtk_dialog_get_widget_for_response(GTK_DIALOG(w), defaut);
        garder(w, gtk_widget_get_parent(bouton), bouton);
    }
    // A question takes the keyboard focus, whatever the user last touched; a consent ignores
    // what it is given in its first moment.
    presenter_avec_focus(GTK_WINDOW(w));
}

void fichiers(const DemandeDialogue& d, GtkWindow* parent, Fin fin)
{
    bool ouvrir = d.sorte == DemandeDialogue::Sorte::ouvrir;
    GtkFileChooserAction action = !ouvrir ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : d.dossiers ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                               : GTK_FILE_CHOOSER_ACTION_OPEN;
    // Every panel says what it is for, in the user's language, when its caller names nothing.
    const std::string titre(!d.titre.empty() ? std::string_view(d.titre)
                            : !ouvrir         ? mots().enregistrer
                            : d.dossiers      ? mots().choisir_dossier
                                              : mots().ouvrir);
    GtkFileChooserNative* n = gtk_file_chooser_native_new(titre.c_str(), parent, action,
                                                          d.bouton_ok.empty() ? nullptr : d.bouton_ok.c_str(),
                                                          d.bouton_annuler.empty() ? nullptr : d.bouton_annuler.c_str());
    auto* c = GTK_FILE_CHOOSER(n);
    gtk_file_chooser_set_select_multiple(c, ouvrir && d.multiple);
    if (!ouvrir)
        gtk_file_chooser_set_do_overwrite_confirmation(c, TRUE);
    if (!d.dossier_depart.empty())
        gtk_file_chooser_set_current_folder(c, d.dossier_depart.c_str());
    if (!ouvrir && !d.nom_propose.empty())
        gtk_file_chooser_set_current_name(c, d.nom_propose.c_str());
    for (const auto& f : d.filtres) {
        GtkFileFilter* filtre = gtk_file_filter_new();
        gtk_file_filter_set_name(filtre, f.nom.c_str());
        for (const auto& ext : f.extensions) {
            // Extensions match whatever their case.
            std::string motif = "*.";
            for (char ch : ext)
                motif += g_ascii_isalpha(ch) ? std::string{'[', g_ascii_tolower(ch), g_ascii_toupper(ch), ']'}
                                             : std::string(1, ch);
            gtk_file_filter_add_pattern(filtre, motif.c_str());
        }
        gtk_file_chooser_add_filter(c, filtre);
    }
    g_signal_connect_data(n, "response", G_CALLBACK(+[](GtkNativeDialog* dlg, int reponse, gpointer p) {
                              auto* f = static_cast<Fin*>(p);
                              ReponseDialogue r;
                              r.accepte = reponse == GTK_RESPONSE_ACCEPT;
                              if (r.accepte) {
                                  GSList* liste = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dlg));
                                  for (GSList* l = liste; l; l = l->next) {
                                      r.chemins.emplace_back(static_cast<char*>(l->data));
                                      g_free(l->data);
                                  }
                                  g_slist_free(liste);
                              }
                              Fin appel = std::exchange(*f, nullptr);
                              g_object_unref(dlg);
                              if (appel)
                                  appel(std::move(r));
                          }),
                          new Fin(std::move(fin)), [](gpointer p, GClosure*) { delete static_cast<Fin*>(p); },
                          GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(n));
}

} // namespace

void montrer_dialogue(const DemandeDialogue& d, GtkWindow* parent, std::function<void(ReponseDialogue)> fin)
{
    if (d.sorte == DemandeDialogue::Sorte::message || d.sorte == DemandeDialogue::Sorte::confirmation)
        message(d, parent, std::move(fin));
    else
        fichiers(d, parent, std::move(fin));
}

Notifications::~Notifications()
{
    for (auto& [etiquette, n] : par_etiquette_) {
        g_signal_handlers_disconnect_by_data(n, this);
        g_object_unref(n);
    }
    if (pret_)
        notify_uninit();
}

void Notifications::oublier(void* notification, void* moi)
{
    auto& table = static_cast<Notifications*>(moi)->par_etiquette_;
    for (auto it = table.begin(); it != table.end(); ++it)
        if (it->second == notification) {
            g_signal_handlers_disconnect_by_data(notification, moi);
            table.erase(it);
            g_object_unref(notification);
            return;
        }
}

std::expected<void, std::string> Notifications::montrer(const Notification& n)
{
    if (!pret_) {
        const char* nom = g_get_application_name();
        if (!notify_init(nom ? nom : "Zizuze"))
            return std::unexpected("notifications indisponibles");
        pret_ = true;
    }
    if (!balisage_) {
        // Asked once the server answers; until then bodies go as they are.
        if (GList* capacites = notify_get_server_caps()) {
            balisage_ = g_list_find_custom(capacites, "body-markup", [](gconstpointer a, gconstpointer b) {
                            return g_strcmp0(static_cast<const char*>(a), static_cast<const char*>(b));
                        }) != nullptr;
            g_list_free_full(capacites, g_free);
        }
    }
    // Where the server reads markup, the body is shown as the text it is.
    gchar* echappe = balisage_.value_or(false) ? g_markup_escape_text(n.corps.c_str(), -1) : nullptr;
    const char* corps = echappe ? echappe : n.corps.c_str();
    NotifyNotification* notif = nullptr;
    if (!n.etiquette.empty())
        if (auto it = par_etiquette_.find(n.etiquette); it != par_etiquette_.end()) {
            notif = NOTIFY_NOTIFICATION(it->second);
            notify_notification_update(notif, n.titre.c_str(), corps, nullptr);
        }
    bool nouvelle = !notif;
    if (nouvelle)
        notif = notify_notification_new(n.titre.c_str(), corps, nullptr);
    g_free(echappe);
    if (n.son)
        notify_notification_set_hint_string(notif, "sound-name", "message-new-instant");
    GError* e = nullptr;
    bool ok = notify_notification_show(notif, &e);
    std::string erreur = e && e->message ? e->message : "";
    g_clear_error(&e);
    if (nouvelle) {
        if (!n.etiquette.empty() && ok) {
            par_etiquette_.emplace(n.etiquette, notif);
            g_signal_connect(notif, "closed", G_CALLBACK(oublier), this);
        } else
            g_object_unref(notif);
    }
    if (!ok)
        return std::unexpected("notification non affichée : " + erreur);
    return {};
}

} // namespace zizuze::cadre::gtk
