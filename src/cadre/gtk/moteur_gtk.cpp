#include "cadre/gtk/moteur_gtk.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <string_view>
#include <thread>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "cadre/gtk/barre_systeme.hpp"
#include "cadre/gtk/dessus_du_programme.hpp"
#include "cadre/gtk/dialogues_gtk.hpp"
#include "cadre/gtk/entree_dock.hpp"
#include "cadre/gtk/file_principale.hpp"
#include "cadre/gtk/focus_clavier.hpp"
#include "cadre/gtk/menus_gtk.hpp"
#include "cadre/gtk/ouvreur_linux.hpp"
#include "cadre/gtk/pont_gtk.hpp"
#include "cadre/gtk/sans_compositeur.hpp"
#include "cadre/gtk/schemas_gtk.hpp"
#include "cadre/gtk/variante_theme.hpp"
#include "cadre/application.hpp"
#include "cadre/pont.hpp"
#include "cadre/sans_tete/moteur_sans_tete.hpp"
#include "coquille/systeme.hpp"
#include "plateforme/erreur_gio.hpp"

namespace zizuze::cadre {

namespace gtk {

namespace {

constexpr const char* CLE_LABEL = "zizuze-label";

// An address without its fragment: a response does not always carry it.
std::string sans_fragment(const std::string& url)
{
    return url.substr(0, url.find('#'));
}

struct FenetreGtk {
    std::string label;
    GtkWidget* fenetre = nullptr;
    GtkWidget* boite = nullptr;
    GtkWidget* barre_menu = nullptr;
    WebKitWebView* vue = nullptr;
    GdkWindowState etat = GdkWindowState(0);
    GdkRectangle geometrie{-1, -1, -1, -1}; // last frame place and size reported
    bool decoree = true;
    bool transparente = false;
    bool fenetres_liees = false; // the owner decides on the page's new windows
    // A window a page opened waits for its page's size and place before it shows.
    struct AttentePage {
        bool taille = false, position = false; // the page's own, where the owner gave none
        bool montrer = false, plein_ecran = false;
    };
    std::optional<AttentePage> attente_page;
    // Addresses the navigation handler accepted when asked, whose response has not come yet:
    // their main-frame response is not judged a second time.
    std::deque<std::string> jugees;

    void retenir(const std::string& url)
    {
        jugees.push_back(sans_fragment(url));
        // Same-page moves never get a response; the oldest are dropped.
        if (jugees.size() > 16)
            jugees.pop_front();
    }
    bool oublier(const std::string& url)
    {
        auto it = std::find(jugees.begin(), jugees.end(), sans_fragment(url));
        if (it == jugees.end())
            return false;
        jugees.erase(it);
        return true;
    }
};

// When a navigation is put to the owner's handler. WebKitGTK asks for every frame without
// saying which one navigates, and only the main frame's navigations are the handler's.
enum class Jugement : std::uint8_t {
    maintenant, // the handler decides before anything is loaded
    reponse,    // loaded, then judged on its main-frame response only; frames go on
    jamais,     // dropped, nothing opened
};

Jugement jugement_de(WebKitNavigationAction* action, const std::string& url)
{
    const char* s = g_uri_peek_scheme(url.c_str());
    std::string_view schema = s ? s : "";
    bool geste = webkit_navigation_action_is_user_gesture(action);
    if (schema == "http" || schema == "https") {
        // A click or a form sent by the user is judged at once, in whatever frame (a frame's
        // link going outside opens outside). Scripts, frames loading, redirections, reloads
        // and history moves wait for a response, which tells the main frame apart. A script
        // click carries no gesture, and a frame a click creates comes with the type "other".
        auto type = webkit_navigation_action_get_navigation_type(action);
        bool utilisateur = type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED || type == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED
                           || type == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
        return geste && utilisateur && !webkit_navigation_action_is_redirect(action) ? Jugement::maintenant
                                                                                     : Jugement::reponse;
    }
    // Our own pages and the page-made documents are judged as they come.
    if (schema == SCHEMA_LOCAL || schema == "about" || schema == "data" || schema == "blob")
        return Jugement::maintenant;
    // Mail, telephone and other handlers' schemes open something outside: only on a user's
    // action, never for a frame or a script alone.
    return geste ? Jugement::maintenant : Jugement::jamais;
}

std::string label_de(gpointer objet)
{
    auto* l = static_cast<const char*>(g_object_get_data(G_OBJECT(objet), CLE_LABEL));
    return l ? l : "";
}

constexpr const char* CLE_GLISSES = "zizuze-glisses";

// The files of the drag in progress, as a text/uri-list.
void donner_uris(GtkWidget* source, GdkDragContext*, GtkSelectionData* donnees, guint, guint, gpointer)
{
    auto* uris = static_cast<std::vector<std::string>*>(g_object_get_data(G_OBJECT(source), CLE_GLISSES));
    if (!uris)
        return;
    std::vector<gchar*> liste;
    for (const auto& u : *uris)
        liste.push_back(const_cast<gchar*>(u.c_str()));
    liste.push_back(nullptr);
    gtk_selection_data_set_uris(donnees, liste.data());
}

// A drag of files out of the window, from the pointer's place; the window (not the web
// view, which serves its own drags) is the source.
std::expected<void, std::string> glisser_fichiers(GtkWidget* fenetre, const std::vector<std::string>& chemins)
{
    auto* uris = new std::vector<std::string>();
    for (const auto& c : chemins) {
        GError* e = nullptr;
        gchar* u = g_filename_to_uri(c.c_str(), nullptr, &e);
        if (!u) {
            std::string t = plateforme::texte_erreur_gio_liberee(e, "adresse de fichier impossible");
            delete uris;
            return std::unexpected(t);
        }
        uris->emplace_back(u);
        g_free(u);
    }
    g_object_set_data_full(G_OBJECT(fenetre), CLE_GLISSES, uris,
                           [](gpointer p) { delete static_cast<std::vector<std::string>*>(p); });
    if (!g_object_get_data(G_OBJECT(fenetre), "zizuze-glisses-branche")) {
        g_signal_connect(fenetre, "drag-data-get", G_CALLBACK(donner_uris), nullptr);
        g_object_set_data(G_OBJECT(fenetre), "zizuze-glisses-branche", GINT_TO_POINTER(1));
    }
    int x = -1, y = -1;
    GdkWindow* gw = gtk_widget_get_window(fenetre);
    GdkSeat* siege = gdk_display_get_default_seat(gtk_widget_get_display(fenetre));
    GdkDevice* pointeur = siege ? gdk_seat_get_pointer(siege) : nullptr;
    if (gw && pointeur)
        gdk_window_get_device_position(gw, pointeur, &x, &y, nullptr);
    GtkTargetList* cibles = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_uri_targets(cibles, 0);
    GdkDragContext* contexte =
        gtk_drag_begin_with_coordinates(fenetre, cibles, GDK_ACTION_COPY, 1, nullptr, x, y);
    gtk_target_list_unref(cibles);
    if (!contexte)
        return std::unexpected("glisser impossible");
    if (GdkPixbuf* icone = gtk_window_get_icon(GTK_WINDOW(fenetre)))
        gtk_drag_set_icon_pixbuf(contexte, icone, 0, 0);
    return {};
}

} // namespace

class MoteurGtk final : public Moteur {
public:
    explicit MoteurGtk(std::string entree);
    ~MoteurGtk() override;

    std::string nom() const override { return "gtk"; }
    void executer(RappelsMoteur& rappels) override;
    void arreter() override;
    void poster(std::function<void()> travail) override { file_->poster(std::move(travail)); }
    bool sur_fil_principal() const override { return std::this_thread::get_id() == principal_; }
    std::string expression_envoi() const override { return expression_envoi_pont(); }
    std::expected<void, std::string> enregistrer_schema(const std::string& nom) override;
    std::expected<void, std::string> creer_fenetre(const DescriptionFenetre& d) override;
    std::expected<void, std::string> appliquer(const std::string& label, const OperationFenetre& o) override;
    std::expected<EtatFenetre, std::string> etat(const std::string& label) override;
    std::expected<void, std::string> evaluer(const std::string& label, const std::string& script) override;
    std::expected<void, std::string> poser_menu_application(const Menu& menu) override;
    std::expected<void, std::string> poser_icone_barre(const IconeBarre& icone) override;
    std::expected<void, std::string> retirer_icone_barre(const std::string& id) override;
    std::expected<void, std::string> infobulle_icone_barre(const std::string& id, const std::string& texte) override;
    std::expected<void, std::string> element_change(const ElementMenu& element) override;
    std::expected<void, std::string> menu_icone_change(const std::string& id, const Menu& menu) override;
    void dialogue(const DemandeDialogue& d, std::function<void(ReponseDialogue)> fin) override;
    std::expected<void, std::string> notifier(const Notification& n) override;
    std::expected<std::vector<Ecran>, std::string> ecrans() override;
    std::expected<void, std::string> ouvrir_dehors(const std::string& cible) override;
    std::expected<void, std::string> reveler(const std::string& chemin) override;

private:
    FenetreGtk* trouver(const std::string& label);
    // Builds a window; with `liee`, its web view is a new window of that view's page.
    std::expected<void, std::string> construire(const DescriptionFenetre& d, WebKitWebView* liee);
    void installer_menu(FenetreGtk& f);
    void centrer(FenetreGtk& f);
    void requete(WebKitURISchemeRequest* r);
    // No window asks for attention any more, on the dock nor in the task bar.
    void attention_finie();

    static gboolean sur_suppression(GtkWidget* w, GdkEvent*, gpointer moi);
    static void sur_destruction(GtkWidget* w, gpointer moi);
    static gboolean sur_focus(GtkWidget* w, GdkEventFocus* e, gpointer moi);
    static gboolean sur_etat(GtkWidget* w, GdkEventWindowState* e, gpointer moi);
    static gboolean sur_configuration(GtkWidget* w, GdkEventConfigure* e, gpointer moi);
    static gboolean sur_politique(WebKitWebView* v, WebKitPolicyDecision* d, WebKitPolicyDecisionType t, gpointer moi);
    static void sur_chargement(WebKitWebView* v, WebKitLoadEvent e, gpointer moi);
    static gboolean sur_echec(WebKitWebView* v, WebKitLoadEvent e, gchar* url, GError* erreur, gpointer moi);
    static void sur_titre(WebKitWebView* v, GParamSpec*, gpointer moi);
    static GtkWidget* sur_creation(WebKitWebView* v, WebKitNavigationAction* a, gpointer moi);
    static void sur_prete(WebKitWebView* v, gpointer moi);

    std::shared_ptr<FilePrincipale> file_ = std::make_shared<FilePrincipale>();
    std::thread::id principal_ = std::this_thread::get_id();
    RappelsMoteur* rappels_ = nullptr;
    GMainLoop* boucle_ = nullptr;
    bool arret_demande_ = false;
    WebKitWebContext* contexte_ = nullptr;
    GtkAccelGroup* raccourcis_ = nullptr;
    std::map<std::string, std::unique_ptr<FenetreGtk>, std::less<>> fenetres_;
    std::optional<Menu> menu_;
    Menus menus_;
    BarreSysteme barre_;
    Notifications notifications_;
    EntreeDock dock_;
};

MoteurGtk::MoteurGtk(std::string entree) : menus_([this](const std::string& id) {
                             if (rappels_)
                                 rappels_->menu(id);
                         }),
                         barre_(menus_,
                                [this](const std::string& id) {
                                    // Hosts report a whole left click.
                                    if (!rappels_)
                                        return;
                                    using E = EvenementIcone;
                                    rappels_->icone_barre(id, E{E::Sorte::clic, E::Bouton::gauche, E::Etat::appuye});
                                    if (rappels_)
                                        rappels_->icone_barre(id, E{E::Sorte::clic, E::Bouton::gauche, E::Etat::relache});
                                }),
                         dock_(std::move(entree))
{
    contexte_ = webkit_web_context_new();
    // Pages read the language the dialogs use (navigator.language), chosen and defaulted the
    // same way, never WebKit's own reading of the locale.
    const auto langue = coquille::langue_systeme();
    const gchar* langues[] = {langue.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(contexte_, langues);
    webkit_web_context_set_cache_model(contexte_, WEBKIT_CACHE_MODEL_WEB_BROWSER);
    // The site's session outlives a restart: cookies are kept beside WebKit's own data.
    WebKitWebsiteDataManager* donnees = webkit_web_context_get_website_data_manager(contexte_);
    if (const char* base = donnees ? webkit_website_data_manager_get_base_data_directory(donnees) : nullptr) {
        gchar* fichier = g_build_filename(base, "cookies.sqlite", nullptr);
        g_mkdir_with_parents(base, 0700);
        webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(contexte_), fichier,
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        g_free(fichier);
    }
    raccourcis_ = gtk_accel_group_new();
    auto pont = enregistrer_schema(std::string(SCHEMA_PONT));
    (void)pont;
}

MoteurGtk::~MoteurGtk()
{
    for (auto& [label, f] : fenetres_)
        g_signal_handlers_disconnect_by_data(f->fenetre, this);
    std::vector<GtkWidget*> restes;
    for (auto& [label, f] : fenetres_)
        restes.push_back(f->fenetre);
    fenetres_.clear();
    for (auto* w : restes)
        gtk_widget_destroy(w);
    file_->vider();
    barre_.tout_retirer();
    if (raccourcis_)
        g_object_unref(raccourcis_);
    if (contexte_)
        g_object_unref(contexte_);
}

void MoteurGtk::executer(RappelsMoteur& rappels)
{
    principal_ = std::this_thread::get_id();
    rappels_ = &rappels;
    boucle_ = g_main_loop_new(nullptr, FALSE);
    poster([this] {
        if (rappels_)
            rappels_->pret();
    });
    if (!arret_demande_)
        g_main_loop_run(boucle_);
    g_main_loop_unref(boucle_);
    boucle_ = nullptr;
    rappels_ = nullptr;
    arret_demande_ = false;
    file_->vider();
}

void MoteurGtk::arreter()
{
    arret_demande_ = true;
    if (boucle_)
        g_main_loop_quit(boucle_);
}

std::expected<void, std::string> MoteurGtk::enregistrer_schema(const std::string& nom)
{
    auto* securite = webkit_web_context_get_security_manager(contexte_);
    webkit_web_context_register_uri_scheme(
        contexte_, nom.c_str(),
        [](WebKitURISchemeRequest* r, gpointer moi) { static_cast<MoteurGtk*>(moi)->requete(r); }, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(securite, nom.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(securite, nom.c_str());
    return {};
}

void MoteurGtk::requete(WebKitURISchemeRequest* r)
{
    std::string schema = webkit_uri_scheme_request_get_scheme(r);
    WebKitWebView* vue = webkit_uri_scheme_request_get_web_view(r);
    std::string label = vue ? label_de(vue) : "";
    if (schema == SCHEMA_PONT) {
        servir_pont(r, vue, label, rappels_, file_);
        return;
    }
    bool trop_gros = false;
    RequeteHttp requete = lire_requete(r, &trop_gros);
    RepondeurSchema repondeur = repondeur_pour(r, file_);
    if (trop_gros) {
        repondeur.repondre(coquille::ReponseLocale{413, {}, {}});
        return;
    }
    if (schema == SCHEMA_LOCAL && servir_page_locale(requete, repondeur))
        return;
    if (!rappels_) {
        repondeur.repondre(coquille::ReponseLocale{503, {}, {}});
        return;
    }
    rappels_->requete_schema(schema, label, std::move(requete), std::move(repondeur));
}

FenetreGtk* MoteurGtk::trouver(const std::string& label)
{
    auto it = fenetres_.find(label);
    return it == fenetres_.end() ? nullptr : it->second.get();
}

std::expected<void, std::string> MoteurGtk::creer_fenetre(const DescriptionFenetre& d)
{
    return construire(d, nullptr);
}

std::expected<void, std::string> MoteurGtk::construire(const DescriptionFenetre& d, WebKitWebView* liee)
{
    const auto& o = d.options;
    if (fenetres_.contains(o.label))
        return std::unexpected("fenêtre déjà créée : " + o.label);
    auto f = std::make_unique<FenetreGtk>();
    f->label = o.label;
    f->decoree = o.decoree;
    f->transparente = o.transparente;
    f->fenetres_liees = static_cast<bool>(o.fenetre_liee);

    if (liee) {
        // It shares the opener's web process, settings and scripts: the opener writes into it.
        f->vue = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(liee));
    } else {
        WebKitUserContentManager* contenu = webkit_user_content_manager_new();
        std::string pont_coeur = script_pont(expression_envoi());
        for (const auto& s : d.scripts_debut) {
            // The core's text bridge gives way to ours, which carries bytes without base64.
            const std::string& texte = s == pont_coeur ? script_pont_gtk() : s;
            auto* us = webkit_user_script_new(texte.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(contenu, us);
            webkit_user_script_unref(us);
        }
        f->vue = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte_, "user-content-manager",
                                              contenu, nullptr));
        g_object_unref(contenu);
        auto* reglages = webkit_web_view_get_settings(f->vue);
        webkit_settings_set_javascript_can_open_windows_automatically(reglages, f->fenetres_liees);
        webkit_settings_set_enable_developer_extras(reglages, g_getenv("ZIZUZE_OUTILS_WEB") != nullptr);
        choisir_acceleration(f->vue);
    }
    g_object_set_data_full(G_OBJECT(f->vue), CLE_LABEL, g_strdup(o.label.c_str()), g_free);

    // A popup is override-redirect: no window manager frames it, so nothing around it catches
    // the clicks its input shape lets through, and it stays above the managed windows.
    f->fenetre = gtk_window_new(o.hors_gestionnaire ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    auto* w = GTK_WINDOW(f->fenetre);
    if (o.hors_gestionnaire)
        gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
    g_object_set_data_full(G_OBJECT(f->fenetre), CLE_LABEL, g_strdup(o.label.c_str()), g_free);
    gtk_window_set_title(w, o.titre.c_str());
    Taille t = o.taille.value_or(Taille{800, 600});
    gtk_window_set_default_size(w, static_cast<int>(t.largeur), static_cast<int>(t.hauteur));
    if (o.taille_min || o.taille_max) {
        GdkGeometry g{};
        int masque = 0;
        if (o.taille_min) {
            g.min_width = static_cast<int>(o.taille_min->largeur);
            g.min_height = static_cast<int>(o.taille_min->hauteur);
            masque |= GDK_HINT_MIN_SIZE;
        }
        if (o.taille_max) {
            g.max_width = static_cast<int>(o.taille_max->largeur);
            g.max_height = static_cast<int>(o.taille_max->hauteur);
            masque |= GDK_HINT_MAX_SIZE;
        }
        gtk_window_set_geometry_hints(w, nullptr, &g, GdkWindowHints(masque));
    }
    gtk_window_set_resizable(w, o.redimensionnable);
    // A fixed-size window takes its view's natural size (200 px high for a web view) over
    // the default size: the view asks for exactly the size wanted.
    if (!o.redimensionnable)
        gtk_widget_set_size_request(GTK_WIDGET(f->vue), static_cast<int>(t.largeur), static_cast<int>(t.hauteur));
    gtk_window_set_decorated(w, o.decoree);
    gtk_window_set_keep_above(w, o.toujours_devant);
    if (o.au_dessus_du_programme)
        garder_au_dessus_du_programme(w);
    if (o.tous_les_bureaux)
        gtk_window_stick(w);
    gtk_window_set_skip_taskbar_hint(w, !o.dans_barre_des_taches);
    gtk_window_set_skip_pager_hint(w, !o.dans_barre_des_taches);
    gtk_window_set_accept_focus(w, o.focus);
    gtk_window_set_focus_on_map(w, o.focus);
    if (o.position)
        gtk_window_move(w, static_cast<int>(o.position->x), static_cast<int>(o.position->y));
    else if (o.centree)
        gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    if (o.transparente) {
        GdkScreen* ecran = gtk_widget_get_screen(f->fenetre);
        if (GdkVisual* v = gdk_screen_get_rgba_visual(ecran))
            gtk_widget_set_visual(f->fenetre, v);
        gtk_widget_set_app_paintable(f->fenetre, TRUE);
        GdkRGBA vide{0, 0, 0, 0};
        webkit_web_view_set_background_color(f->vue, &vide);
        suivre_forme_peinte(f->fenetre, f->vue);
    } else if (o.couleur_fond) {
        std::uint32_t c = *o.couleur_fond;
        GdkRGBA fond{((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0, 1.0};
        webkit_web_view_set_background_color(f->vue, &fond);
    }
    gtk_window_add_accel_group(w, raccourcis_);

    f->boite = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(f->fenetre), f->boite);
    gtk_box_pack_end(GTK_BOX(f->boite), GTK_WIDGET(f->vue), TRUE, TRUE, 0);

    g_signal_connect(f->fenetre, "delete-event", G_CALLBACK(sur_suppression), this);
    g_signal_connect(f->fenetre, "destroy", G_CALLBACK(sur_destruction), this);
    g_signal_connect(f->fenetre, "focus-in-event", G_CALLBACK(sur_focus), this);
    g_signal_connect(f->fenetre, "focus-out-event", G_CALLBACK(sur_focus), this);
    g_signal_connect(f->fenetre, "window-state-event", G_CALLBACK(sur_etat), this);
    g_signal_connect(f->fenetre, "configure-event", G_CALLBACK(sur_configuration), this);
    g_signal_connect(f->vue, "decide-policy", G_CALLBACK(sur_politique), this);
    g_signal_connect(f->vue, "load-changed", G_CALLBACK(sur_chargement), this);
    g_signal_connect(f->vue, "load-failed", G_CALLBACK(sur_echec), this);
    g_signal_connect(f->vue, "notify::title", G_CALLBACK(sur_titre), this);
    g_signal_connect(f->vue, "create", G_CALLBACK(sur_creation), this);

    FenetreGtk& ref = *f;
    fenetres_.emplace(o.label, std::move(f));
    installer_menu(ref);
    if (o.theme)
        poser_variante_theme(ref.fenetre, o.theme);
    gtk_widget_show_all(ref.boite);
    if (liee) {
        // The page's window features (window.open's width, height, left, top) are known only
        // once the view is handed back; "ready-to-show" comes after them.
        ref.attente_page = FenetreGtk::AttentePage{!o.taille, !o.position, o.visible, o.plein_ecran};
        g_signal_connect(ref.vue, "ready-to-show", G_CALLBACK(sur_prete), this);
        return {};
    }
    if (o.visible && o.prendre_focus)
        presenter_avec_focus(w);
    else if (o.visible)
        gtk_widget_show(ref.fenetre);
    if (o.plein_ecran)
        gtk_window_fullscreen(w);
    webkit_web_view_load_uri(ref.vue, d.url_complete.c_str());
    return {};
}

void MoteurGtk::installer_menu(FenetreGtk& f)
{
    if (f.barre_menu) {
        gtk_widget_destroy(f.barre_menu);
        f.barre_menu = nullptr;
    }
    // Overlays, banners and other undecorated windows carry no menu bar.
    if (!menu_ || !f.decoree)
        return;
    f.barre_menu = menus_.construire_barre(*menu_, raccourcis_);
    gtk_box_pack_start(GTK_BOX(f.boite), f.barre_menu, FALSE, FALSE, 0);
    gtk_widget_show_all(f.barre_menu);
}

void MoteurGtk::centrer(FenetreGtk& f)
{
    auto* w = GTK_WINDOW(f.fenetre);
    GdkDisplay* affichage = gtk_widget_get_display(f.fenetre);
    GdkWindow* gw = gtk_widget_get_window(f.fenetre);
    GdkMonitor* ecran = gw ? gdk_display_get_monitor_at_window(affichage, gw) : gdk_display_get_primary_monitor(affichage);
    if (!ecran)
        ecran = gdk_display_get_monitor(affichage, 0);
    if (!ecran)
        return;
    GdkRectangle zone;
    gdk_monitor_get_workarea(ecran, &zone);
    int l = 0, h = 0;
    gtk_window_get_size(w, &l, &h);
    gtk_window_move(w, zone.x + (zone.width - l) / 2, zone.y + (zone.height - h) / 2);
}

std::expected<void, std::string> MoteurGtk::appliquer(const std::string& label, const OperationFenetre& o)
{
    FenetreGtk* f = trouver(label);
    if (!f)
        return std::unexpected("fenêtre introuvable : " + label);
    if (auto* g = std::get_if<op::GlisserFichiers>(&o))
        return glisser_fichiers(f->fenetre, g->chemins);
    auto* w = GTK_WINDOW(f->fenetre);
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, op::Montrer>)
                gtk_widget_show(f->fenetre);
            else if constexpr (std::is_same_v<T, op::Cacher>)
                gtk_widget_hide(f->fenetre);
            else if constexpr (std::is_same_v<T, op::Focus>)
                presenter_avec_focus(w);
            else if constexpr (std::is_same_v<T, op::Reduire>)
                gtk_window_iconify(w);
            else if constexpr (std::is_same_v<T, op::Restaurer>) {
                gtk_window_deiconify(w);
                f->etat = GdkWindowState(f->etat & ~GDK_WINDOW_STATE_ICONIFIED);
            } else if constexpr (std::is_same_v<T, op::Maximiser>)
                gtk_window_maximize(w);
            else if constexpr (std::is_same_v<T, op::Demaximiser>)
                gtk_window_unmaximize(w);
            else if constexpr (std::is_same_v<T, op::PleinEcran>) {
                if (x.actif)
                    gtk_window_fullscreen(w);
                else
                    gtk_window_unfullscreen(w);
            } else if constexpr (std::is_same_v<T, op::Titre>)
                gtk_window_set_title(w, x.texte.c_str());
            else if constexpr (std::is_same_v<T, op::Redimensionner>)
                gtk_window_resize(w, std::max(1, static_cast<int>(x.taille.largeur)),
                                  std::max(1, static_cast<int>(x.taille.hauteur)));
            else if constexpr (std::is_same_v<T, op::Deplacer>)
                gtk_window_move(w, static_cast<int>(x.position.x), static_cast<int>(x.position.y));
            else if constexpr (std::is_same_v<T, op::Centrer>)
                centrer(*f);
            else if constexpr (std::is_same_v<T, op::ToujoursDevant>)
                gtk_window_set_keep_above(w, x.actif);
            else if constexpr (std::is_same_v<T, op::ChoisirTheme>)
                poser_variante_theme(f->fenetre, x.theme);
            else if constexpr (std::is_same_v<T, op::Naviguer>)
                webkit_web_view_load_uri(f->vue, x.url.c_str());
            else if constexpr (std::is_same_v<T, op::Recharger>)
                webkit_web_view_reload(f->vue);
            else if constexpr (std::is_same_v<T, op::Fermer> || std::is_same_v<T, op::Detruire>)
                gtk_widget_destroy(f->fenetre); // the core asked the close handlers already
            else if constexpr (std::is_same_v<T, op::Attention>) {
                gtk_window_set_urgency_hint(w, TRUE);
                dock_.urgent(true);
            } else if constexpr (std::is_same_v<T, op::Badge>) {
                dock_.compte(x.nombre);
                // Nothing left to read: nothing left to ask attention for either.
                if (!x.nombre || *x.nombre == 0)
                    attention_finie();
            } else if constexpr (std::is_same_v<T, op::IgnorerCurseur>) {
                // An empty input shape on the X window lets clicks through to what lies below.
                // GTK keeps it for the widget and sets it again whenever the window is realized,
                // so it holds from the first map on.
                if (x.actif) {
                    cairo_region_t* vide = cairo_region_create();
                    gtk_widget_input_shape_combine_region(f->fenetre, vide);
                    cairo_region_destroy(vide);
                } else {
                    gtk_widget_input_shape_combine_region(f->fenetre, nullptr);
                }
            } else if constexpr (std::is_same_v<T, op::Decorations>) {
                gtk_window_set_decorated(w, x.actif);
                f->decoree = x.actif;
                installer_menu(*f);
            } else if constexpr (std::is_same_v<T, op::Glisser>) {
                GdkDisplay* affichage = gtk_widget_get_display(f->fenetre);
                GdkSeat* siege = gdk_display_get_default_seat(affichage);
                GdkDevice* pointeur = siege ? gdk_seat_get_pointer(siege) : nullptr;
                if (pointeur) {
                    int px = 0, py = 0;
                    gdk_device_get_position(pointeur, nullptr, &px, &py);
                    gtk_window_begin_move_drag(w, 1, px, py, GDK_CURRENT_TIME);
                }
            } else if constexpr (std::is_same_v<T, op::Redimensionnable>)
                gtk_window_set_resizable(w, x.actif);
            // ProtegerContenu: X11 has no capture protection.
        },
        o);
    return {};
}

std::expected<EtatFenetre, std::string> MoteurGtk::etat(const std::string& label)
{
    FenetreGtk* f = trouver(label);
    if (!f)
        return std::unexpected("fenêtre introuvable : " + label);
    auto* w = GTK_WINDOW(f->fenetre);
    EtatFenetre e;
    e.visible = gtk_widget_get_visible(f->fenetre);
    e.focus = gtk_window_is_active(w);
    e.reduite = f->etat & GDK_WINDOW_STATE_ICONIFIED;
    e.maximisee = f->etat & GDK_WINDOW_STATE_MAXIMIZED;
    e.plein_ecran = f->etat & GDK_WINDOW_STATE_FULLSCREEN;
    e.decoree = gtk_window_get_decorated(w);
    int l = 0, h = 0, x = 0, y = 0;
    gtk_window_get_size(w, &l, &h);
    gtk_window_get_position(w, &x, &y);
    e.taille = Taille{double(l), double(h)};
    e.position = Position{double(x), double(y)};
    if (const char* u = webkit_web_view_get_uri(f->vue))
        e.url = u;
    if (const char* t = gtk_window_get_title(w))
        e.titre = t;
    return e;
}

std::expected<void, std::string> MoteurGtk::evaluer(const std::string& label, const std::string& script)
{
    FenetreGtk* f = trouver(label);
    if (!f)
        return std::unexpected("fenêtre introuvable : " + label);
    webkit_web_view_evaluate_javascript(f->vue, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
}

std::expected<void, std::string> MoteurGtk::poser_menu_application(const Menu& menu)
{
    menu_ = menu;
    menus_.oublier_barres();
    // Shortcuts belong to the bar being built: start from an empty group.
    for (auto& [label, f] : fenetres_)
        gtk_window_remove_accel_group(GTK_WINDOW(f->fenetre), raccourcis_);
    g_object_unref(raccourcis_);
    raccourcis_ = gtk_accel_group_new();
    for (auto& [label, f] : fenetres_) {
        gtk_window_add_accel_group(GTK_WINDOW(f->fenetre), raccourcis_);
        installer_menu(*f);
    }
    return {};
}

std::expected<std::vector<Ecran>, std::string> MoteurGtk::ecrans()
{
    GdkDisplay* affichage = gdk_display_get_default();
    if (!affichage)
        return std::unexpected("aucun affichage");
    GdkMonitor* principal = gdk_display_get_primary_monitor(affichage);
    std::vector<Ecran> r;
    for (int i = 0, n = gdk_display_get_n_monitors(affichage); i < n; ++i) {
        GdkMonitor* m = gdk_display_get_monitor(affichage, i);
        if (!m)
            continue;
        GdkRectangle g, z;
        gdk_monitor_get_geometry(m, &g);
        gdk_monitor_get_workarea(m, &z);
        Ecran e;
        e.position = Position{double(g.x), double(g.y)};
        e.taille = Taille{double(g.width), double(g.height)};
        e.zone_position = Position{double(z.x), double(z.y)};
        e.zone_travail = Taille{double(z.width), double(z.height)};
        e.echelle = gdk_monitor_get_scale_factor(m);
        e.principal = m == principal;
        if (e.principal)
            r.insert(r.begin(), e);
        else
            r.push_back(e);
    }
    return r;
}

std::expected<void, std::string> MoteurGtk::poser_icone_barre(const IconeBarre& icone)
{
    return barre_.poser(icone);
}

std::expected<void, std::string> MoteurGtk::retirer_icone_barre(const std::string& id)
{
    return barre_.retirer(id);
}

std::expected<void, std::string> MoteurGtk::infobulle_icone_barre(const std::string& id, const std::string& texte)
{
    return barre_.infobulle(id, texte);
}

std::expected<void, std::string> MoteurGtk::element_change(const ElementMenu& element)
{
    if (menu_)
        if (ElementMenu* e = menu_->trouver(element.id))
            *e = element;
    barre_.element_change(element);
    menus_.element_change(element);
    return {};
}

std::expected<void, std::string> MoteurGtk::menu_icone_change(const std::string& id, const Menu& menu)
{
    return barre_.menu_change(id, menu);
}

void MoteurGtk::dialogue(const DemandeDialogue& d, std::function<void(ReponseDialogue)> fin)
{
    GtkWindow* parent = nullptr;
    if (FenetreGtk* f = d.fenetre.empty() ? nullptr : trouver(d.fenetre))
        parent = GTK_WINDOW(f->fenetre);
    montrer_dialogue(d, parent, std::move(fin));
}

std::expected<void, std::string> MoteurGtk::notifier(const Notification& n)
{
    return notifications_.montrer(n);
}

std::expected<void, std::string> MoteurGtk::ouvrir_dehors(const std::string& cible)
{
    return ouvrir_avec_le_systeme(cible);
}

std::expected<void, std::string> MoteurGtk::reveler(const std::string& chemin)
{
    return reveler_dans_dossier(chemin);
}

// ---- signals ----

gboolean MoteurGtk::sur_suppression(GtkWidget* w, GdkEvent*, gpointer moi)
{
    auto* m = static_cast<MoteurGtk*>(moi);
    std::string label = label_de(w);
    if (!m->rappels_ || m->rappels_->fermeture_demandee(label))
        gtk_widget_destroy(w);
    return TRUE;
}

void MoteurGtk::sur_destruction(GtkWidget* w, gpointer moi)
{
    auto* m = static_cast<MoteurGtk*>(moi);
    std::string label = label_de(w);
    auto it = m->fenetres_.find(label);
    if (it == m->fenetres_.end() || it->second->fenetre != w)
        return;
    g_signal_handlers_disconnect_by_data(it->second->vue, m);
    m->fenetres_.erase(it);
    if (m->rappels_)
        m->rappels_->fenetre_detruite(label);
}

void MoteurGtk::attention_finie()
{
    dock_.urgent(false);
    // The hint stays on an X window until its program takes it back.
    for (auto& [label, f] : fenetres_)
        gtk_window_set_urgency_hint(GTK_WINDOW(f->fenetre), FALSE);
}

gboolean MoteurGtk::sur_focus(GtkWidget* w, GdkEventFocus* e, gpointer moi)
{
    auto* m = static_cast<MoteurGtk*>(moi);
    // The user came to the program: it stops asking for attention.
    if (e->in)
        m->attention_finie();
    if (m->rappels_)
        m->rappels_->focus_change(label_de(w), e->in != 0);
    return FALSE;
}

gboolean MoteurGtk::sur_etat(GtkWidget* w, GdkEventWindowState* e, gpointer moi)
{
    auto* m = static_cast<MoteurGtk*>(moi);
    if (FenetreGtk* f = m->trouver(label_de(w)))
        f->etat = e->new_window_state;
    return FALSE;
}

gboolean MoteurGtk::sur_configuration(GtkWidget* w, GdkEventConfigure* e, gpointer moi)
{
    auto* m = static_cast<MoteurGtk*>(moi);
    FenetreGtk* f = m->trouver(label_de(w));
    if (!f)
        return FALSE;
    const bool deplacee = f->geometrie.x != e->x || f->geometrie.y != e->y;
    const bool redimensionnee = f->geometrie.width != e->width || f->geometrie.height != e->height;
    f->geometrie = {e->x, e->y, e->width, e->height};
    if ((deplacee || redimensionnee) && m->rappels_)
        m->rappels_->geometrie_change(f->label, deplacee, redimensionnee);
    return FALSE;
}

gboolean MoteurGtk::sur_politique(WebKitWebView* v, WebKitPolicyDecision* d, WebKitPolicyDecisionType t, gpointer moi)
{
    auto* m = static_cast<MoteurGtk*>(moi);
    std::string label = label_de(v);
    FenetreGtk* f = m->trouver(label);
    if (t == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* r = WEBKIT_RESPONSE_POLICY_DECISION(d);
        WebKitURIResponse* reponse = webkit_response_policy_decision_get_response(r);
        const char* u = reponse ? webkit_uri_response_get_uri(reponse) : nullptr;
        std::string url = u ? u : "";
        bool jugee = f && f->oublier(url);
        // Frames are never judged here; a main-frame navigation is, once, on its final
        // address (after redirections).
        if (jugee || !webkit_response_policy_decision_is_main_frame_main_resource(r))
            return FALSE;
        if (m->rappels_ && !m->rappels_->navigation(label, url)) {
            // The load stops; the page shown stays, without an error page.
            webkit_policy_decision_ignore(d);
            return TRUE;
        }
        return FALSE;
    }
    if (t != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && t != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
    WebKitURIRequest* requete = webkit_navigation_action_get_request(action);
    std::string url = requete ? webkit_uri_request_get_uri(requete) : "";
    if (t == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && f && f->fenetres_liees)
        return FALSE; // put to the owner when the window is asked for ("create")
    if (t == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // Pages never open windows of their own; the owner decides what a new-window link does.
        if (m->rappels_)
            m->rappels_->nouvelle_fenetre(label, url);
        webkit_policy_decision_ignore(d);
        return TRUE;
    }
    switch (jugement_de(action, url)) {
    case Jugement::jamais:
        webkit_policy_decision_ignore(d);
        return TRUE;
    case Jugement::reponse:
        return FALSE;
    case Jugement::maintenant:
        break;
    }
    if (m->rappels_ && !m->rappels_->navigation(label, url)) {
        webkit_policy_decision_ignore(d);
        return TRUE;
    }
    // Looked up again: the handler may have closed the window.
    if (FenetreGtk* g = m->trouver(label))
        g->retenir(url);
    return FALSE;
}

gboolean MoteurGtk::sur_echec(WebKitWebView* v, WebKitLoadEvent e, gchar* url, GError* erreur, gpointer moi)
{
    // Only the main frame's loads report here.
    auto* m = static_cast<MoteurGtk*>(moi);
    std::string label = label_de(v);
    FenetreGtk* f = m->trouver(label);
    std::string adresse = url ? url : "";
    bool jugee = f && f->oublier(adresse);
    if (e != WEBKIT_LOAD_STARTED && e != WEBKIT_LOAD_REDIRECTED)
        return FALSE;
    // Stopped by us (a refused response), by a newer load, or handed to a download.
    if (g_error_matches(erreur, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
        || erreur->domain == WEBKIT_POLICY_ERROR || erreur->domain == WEBKIT_PLUGIN_ERROR)
        return FALSE;
    // A main-frame navigation that failed before any response (unknown host, no server)
    // is judged now: refused, the page shown stays instead of the engine's error page.
    if (!jugee && m->rappels_ && !m->rappels_->navigation(label, adresse))
        return TRUE;
    // A watched window keeps its page, as WebKit on the Mac does: the engine's error page
    // would otherwise land on top of what the owner shows next.
    if (f && m->rappels_ &&
        m->rappels_->echec_chargement(label, EchecChargement{adresse, g_quark_to_string(erreur->domain), erreur->code,
                                                             erreur->message ? erreur->message : ""}))
        return TRUE;
    return FALSE;
}

void MoteurGtk::sur_chargement(WebKitWebView* v, WebKitLoadEvent e, gpointer moi)
{
    auto* m = static_cast<MoteurGtk*>(moi);
    if (!m->rappels_ || (e != WEBKIT_LOAD_STARTED && e != WEBKIT_LOAD_FINISHED))
        return;
    const char* u = webkit_web_view_get_uri(v);
    m->rappels_->chargement(label_de(v), e == WEBKIT_LOAD_STARTED ? Chargement::commence : Chargement::termine,
                            u ? u : "");
}

void MoteurGtk::sur_titre(WebKitWebView* v, GParamSpec*, gpointer moi)
{
    auto* m = static_cast<MoteurGtk*>(moi);
    const char* t = webkit_web_view_get_title(v);
    if (m->rappels_)
        m->rappels_->titre_change(label_de(v), t ? t : "");
}

GtkWidget* MoteurGtk::sur_creation(WebKitWebView* v, WebKitNavigationAction* a, gpointer moi)
{
    auto* m = static_cast<MoteurGtk*>(moi);
    FenetreGtk* f = m->trouver(label_de(v));
    if (!m->rappels_ || !f || !f->fenetres_liees)
        return nullptr;
    WebKitURIRequest* requete = webkit_navigation_action_get_request(a);
    const char* u = requete ? webkit_uri_request_get_uri(requete) : nullptr;
    auto d = m->rappels_->fenetre_liee(f->label, u ? u : "");
    if (!d)
        return nullptr;
    if (auto r = m->construire(*d, v); !r) {
        std::fprintf(stderr, "fenêtre liée %s : %s\n", d->options.label.c_str(), r.error().c_str());
        m->rappels_->fenetre_detruite(d->options.label);
        return nullptr;
    }
    return GTK_WIDGET(m->trouver(d->options.label)->vue);
}

void MoteurGtk::sur_prete(WebKitWebView* v, gpointer moi)
{
    auto* m = static_cast<MoteurGtk*>(moi);
    FenetreGtk* f = m->trouver(label_de(v));
    if (!f || !f->attente_page)
        return;
    auto attente = *f->attente_page;
    f->attente_page.reset();
    auto* w = GTK_WINDOW(f->fenetre);
    GdkRectangle g{0, 0, 0, 0};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(v), &g);
    // Without features the engine reports the window's own size at 0,0: a page asking for
    // exactly 0,0 is placed as if it asked for nothing.
    if (attente.taille && g.width > 0 && g.height > 0)
        gtk_window_resize(w, g.width, g.height);
    if (attente.position && (g.x != 0 || g.y != 0))
        gtk_window_move(w, g.x, g.y);
    if (attente.montrer)
        gtk_widget_show(f->fenetre);
    if (attente.plein_ecran)
        gtk_window_fullscreen(w);
}

} // namespace gtk

bool affichage_disponible()
{
    static const bool present = [] {
        // The X11 backend: screen capture, input and window placement rely on it.
        gdk_set_allowed_backends("x11");
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return present;
}

std::unique_ptr<Moteur> creer_moteur_gtk(std::string_view entree)
{
    // The windows' class (WM_CLASS) is the desktop entry's id, as its StartupWMClass says:
    // docks and menus tie the windows to the entry through it. GDK reads it per window.
    std::string id(entree);
    if (!id.empty())
        g_set_prgname(id.c_str());
    else
        id = g_get_prgname() ? g_get_prgname() : "zizuze";
    if (!affichage_disponible()) {
        std::fprintf(stderr, "Aucun affichage X11 : Zizuze tourne sans fenêtres.\n");
        return std::make_unique<MoteurSansTete>();
    }
    // GTK's start-up gives the class a capital letter; the entry names it as it is.
    if (!entree.empty())
        gdk_set_program_class(id.c_str());
    return std::make_unique<gtk::MoteurGtk>(std::move(id));
}

} // namespace zizuze::cadre
