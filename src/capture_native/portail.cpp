#include "capture_native/portail.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <fmt/format.h>

#include "coquille/dossiers_appli.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/fil.hpp"
#include "plateforme/lecture_fichier.hpp"

namespace zizuze::capture_native {

namespace {

constexpr const char* PORTAIL = "org.freedesktop.portal.Desktop";
constexpr const char* CHEMIN = "/org/freedesktop/portal/desktop";
constexpr const char* CAPTURE = "org.freedesktop.portal.ScreenCast";
constexpr const char* TELECOMMANDE = "org.freedesktop.portal.RemoteDesktop";
constexpr int DELAI_APPEL_MS = 10000;
// The portal's chooser waits for the user (none is shown when a restore token is accepted).
constexpr auto DELAI_CHOIX = std::chrono::seconds(120);
constexpr auto DELAI_REPONSE = std::chrono::seconds(10);

std::atomic<std::uint64_t> compteur_portail{0};

std::string texte_erreur_portail(GError* e)
{
    std::string t = e ? e->message : "erreur inconnue";
    if (e)
        g_error_free(e);
    return t;
}

void journal_portail(std::string_view m)
{
    coquille::journal_diagnostic(m);
}

// The restore tokens, one per kind of session, beside the capture's other files (0600).
std::optional<std::filesystem::path> chemin_jeton(bool telecommande)
{
    auto d = coquille::dossier_appli();
    if (!d)
        return std::nullopt;
    return *d / "capture_native" / (telecommande ? "jeton-portail-telecommande" : "jeton-portail-capture");
}

std::string lire_jeton(bool telecommande)
{
    auto c = chemin_jeton(telecommande);
    if (!c)
        return {};
    auto t = plateforme::lire_fichier(*c);
    if (!t || t->size() > 256)
        return {};
    // A token is plain text for the portal; anything else is not ours.
    for (unsigned char ch : *t)
        if (ch < 0x21 || ch > 0x7E)
            return {};
    return *t;
}

void garder_jeton(bool telecommande, const std::string& jeton)
{
    auto c = chemin_jeton(telecommande);
    if (!c || jeton.empty() || jeton.size() > 256)
        return;
    std::error_code ec;
    std::filesystem::create_directories(c->parent_path(), ec);
    std::filesystem::permissions(c->parent_path(), std::filesystem::perms::owner_all, ec);
    if (auto r = plateforme::remplacer_fichier(*c, jeton); !r)
        journal_portail(fmt::format("portail : jeton de reprise non gardé ({})", std::strerror(r.error())));
}

} // namespace

bool session_wayland()
{
    const char* w = std::getenv("WAYLAND_DISPLAY");
    if (w && *w)
        return true;
    const char* t = std::getenv("XDG_SESSION_TYPE");
    return t && std::strcmp(t, "wayland") == 0;
}

struct SessionPortail {
    GMainContext* contexte = nullptr;
    GDBusConnection* bus = nullptr;
    std::string chemin; // the portal's session object
    bool telecommande = false;
    guint abonnement_fin = 0;
    guint abonnement_portail = 0;
    std::atomic<bool> ouverte{false};
    std::mutex verrou; // the watcher and the closing flag
    std::function<void(bool)> a_la_fin;
    bool fermee_par_nous = false;
    GMainLoop* boucle = nullptr;
    plateforme::Fil fil;

    ~SessionPortail()
    {
        fermer_session_portail(*this);
        if (boucle) {
            // Quit from inside the loop: a quit before its thread entered g_main_loop_run
            // would be forgotten (the run sets it going again), and the join would wait for ever.
            GSource* fin = g_idle_source_new();
            g_source_set_callback(
                fin,
                [](gpointer b) {
                    g_main_loop_quit(static_cast<GMainLoop*>(b));
                    return gboolean(G_SOURCE_REMOVE);
                },
                boucle, nullptr);
            g_source_attach(fin, contexte);
            g_source_unref(fin);
            if (fil.joignable())
                fil.joindre();
            g_main_loop_unref(boucle);
        }
        if (bus) {
            if (abonnement_fin)
                g_dbus_connection_signal_unsubscribe(bus, abonnement_fin);
            if (abonnement_portail)
                g_dbus_connection_signal_unsubscribe(bus, abonnement_portail);
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        if (contexte)
            g_main_context_unref(contexte);
    }
};

namespace {

// What a request of the portal answered.
struct Reponse {
    std::optional<std::uint32_t> code;
    GVariant* resultats = nullptr;
    ~Reponse()
    {
        if (resultats)
            g_variant_unref(resultats);
    }
};

void sur_reponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* p, gpointer d)
{
    auto* r = static_cast<Reponse*>(d);
    if (r->code || !g_variant_is_of_type(p, G_VARIANT_TYPE("(ua{sv})")))
        return;
    guint32 code = 0;
    GVariant* res = nullptr;
    g_variant_get(p, "(u@a{sv})", &code, &res);
    r->code = code;
    r->resultats = res;
}

// The session is over on the portal's side: its watcher runs once.
void session_finie(SessionPortail* s, const char* pourquoi, bool portail_parti)
{
    std::function<void(bool)> quoi;
    {
        std::lock_guard l(s->verrou);
        if (!s->ouverte.exchange(false) || s->fermee_par_nous)
            return;
        quoi = std::move(s->a_la_fin);
    }
    journal_portail(fmt::format("portail : {}", pourquoi));
    if (quoi)
        quoi(portail_parti);
}

void sur_fin(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer d)
{
    session_finie(static_cast<SessionPortail*>(d), "session fermée par le portail ou l'utilisateur", false);
}

// The portal left the bus (stopped or crashed): its sessions went with it.
void sur_proprietaire(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* p,
                      gpointer d)
{
    const gchar *nom = nullptr, *ancien = nullptr, *nouveau = nullptr;
    if (!g_variant_is_of_type(p, G_VARIANT_TYPE("(sss)")))
        return;
    g_variant_get(p, "(&s&s&s)", &nom, &ancien, &nouveau);
    if (std::strcmp(nom, PORTAIL) == 0 && (!nouveau || !*nouveau))
        session_finie(static_cast<SessionPortail*>(d), "le portail a quitté le bus : session perdue", true);
}

std::string nom_expediteur(GDBusConnection* bus)
{
    std::string n = g_dbus_connection_get_unique_name(bus);
    if (!n.empty() && n[0] == ':')
        n.erase(0, 1);
    for (auto& c : n)
        if (c == '.')
            c = '_';
    return n;
}

// Calls a request method and waits for its Response signal on the session's context, which
// the calling thread holds for the whole opening. `options` is the last argument (a{sv}),
// to which handle_token is added; `avant` holds the arguments before it.
std::expected<std::unique_ptr<Reponse>, std::string> demander(SessionPortail& s, const char* interface,
                                                              const char* methode, GVariantBuilder* avant_options,
                                                              GVariant* const* avant,
                                                              std::size_t n_avant, std::chrono::seconds delai)
{
    auto jeton = fmt::format("zizuze{}", compteur_portail.fetch_add(1) + 1);
    auto chemin = fmt::format("/org/freedesktop/portal/desktop/request/{}/{}", nom_expediteur(s.bus), jeton);
    auto r = std::make_unique<Reponse>();
    guint abonnement = g_dbus_connection_signal_subscribe(s.bus, PORTAIL, "org.freedesktop.portal.Request",
                                                          "Response", chemin.c_str(), nullptr,
                                                          G_DBUS_SIGNAL_FLAGS_NONE, sur_reponse, r.get(), nullptr);
    g_variant_builder_add(avant_options, "{sv}", "handle_token", g_variant_new_string(jeton.c_str()));
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_TUPLE);
    for (std::size_t i = 0; i < n_avant; ++i)
        g_variant_builder_add_value(&args, avant[i]);
    g_variant_builder_add_value(&args, g_variant_builder_end(avant_options));
    GError* e = nullptr;
    GVariant* ret = g_dbus_connection_call_sync(s.bus, PORTAIL, CHEMIN, interface, methode,
                                                g_variant_builder_end(&args), G_VARIANT_TYPE("(o)"),
                                                G_DBUS_CALL_FLAGS_NONE, DELAI_APPEL_MS, nullptr, &e);
    if (!ret) {
        g_dbus_connection_signal_unsubscribe(s.bus, abonnement);
        return std::unexpected(texte_erreur_portail(e));
    }
    g_variant_unref(ret);
    auto fin = std::chrono::steady_clock::now() + delai;
    // A session the portal already ended (or a portal gone from the bus) will not answer.
    auto perdue = [&] { return s.abonnement_fin && !s.ouverte.load(); };
    while (!r->code && std::chrono::steady_clock::now() < fin && !perdue())
        if (!g_main_context_iteration(s.contexte, FALSE))
            g_usleep(5000);
    g_dbus_connection_signal_unsubscribe(s.bus, abonnement);
    if (!r->code && perdue())
        return std::unexpected(std::string("session perdue par le portail"));
    if (!r->code)
        return std::unexpected(std::string("pas de réponse du portail"));
    return r;
}

GVariant* valeur(GVariant* dict, const char* cle, const GVariantType* type)
{
    return dict ? g_variant_lookup_value(dict, cle, type) : nullptr;
}

std::uint32_t propriete_u(GDBusConnection* bus, const char* interface, const char* nom)
{
    GError* e = nullptr;
    GVariant* r = g_dbus_connection_call_sync(bus, PORTAIL, CHEMIN, "org.freedesktop.DBus.Properties", "Get",
                                              g_variant_new("(ss)", interface, nom), G_VARIANT_TYPE("(v)"),
                                              G_DBUS_CALL_FLAGS_NONE, DELAI_APPEL_MS, nullptr, &e);
    if (!r) {
        g_clear_error(&e);
        return 0;
    }
    GVariant* v = nullptr;
    g_variant_get(r, "(v)", &v);
    std::uint32_t n = g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(v) : 0;
    g_variant_unref(v);
    g_variant_unref(r);
    return n;
}

// The portal answers 1 when the user (or its policy) said no, 2 for anything else.
std::string texte_refus(std::uint32_t code, const char* etape)
{
    if (code == 1)
        return "autorisation « Enregistrement de l'écran » absente";
    return fmt::format("capture refusée par le portail ({})", etape);
}

} // namespace

std::expected<OuverturePortail, EchecPortail> ouvrir_session_portail(DemandePortail demande)
{
    const bool telecommande = demande.telecommande;
    auto echec = [](std::string t, bool indisponible = false) -> std::unexpected<EchecPortail> {
        journal_portail(fmt::format("portail : session impossible : {}", t));
        return std::unexpected(EchecPortail{std::move(t), indisponible});
    };
    auto s = std::make_shared<SessionPortail>();
    s->telecommande = telecommande;
    GError* e = nullptr;
    gchar* adresse = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &e);
    if (!adresse)
        return echec("portail de bureau injoignable (pas de bus de session) : " + texte_erreur_portail(e), true);
    // A connection of our own: the session ends with it, whatever else the program does.
    s->bus = g_dbus_connection_new_for_address_sync(
        adresse, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &e);
    g_free(adresse);
    if (!s->bus)
        return echec("portail de bureau injoignable : " + texte_erreur_portail(e), true);
    g_dbus_connection_set_exit_on_close(s->bus, FALSE);

    // Is the portal there, and does it offer what we need?
    const char* interface = telecommande ? TELECOMMANDE : CAPTURE;
    std::uint32_t version = propriete_u(s->bus, interface, "version");
    if (version == 0)
        return echec(telecommande ? "portail de prise en main absent (org.freedesktop.portal.RemoteDesktop)"
                                  : "portail de capture d'écran absent (org.freedesktop.portal.ScreenCast)",
                     true);
    std::uint32_t types = propriete_u(s->bus, CAPTURE, "AvailableSourceTypes");
    if (!(types & 1))
        return echec("le portail de capture ne propose aucun écran", true);
    const bool fenetre = demande.fenetre && (types & 2);
    if (demande.fenetre && !fenetre)
        journal_portail("portail : pas de capture de fenêtre sur ce bureau : écrans proposés");
    std::uint32_t curseurs = propriete_u(s->bus, CAPTURE, "AvailableCursorModes");
    std::uint32_t version_capture = propriete_u(s->bus, CAPTURE, "version");
    // The cursor beside the picture where the portal can, as on X11; else drawn in it.
    const std::uint32_t mode_curseur =
        (curseurs & 4) && !demande.curseur_dans_image ? 4 : (curseurs & 2) ? 2 : 0;

    s->contexte = g_main_context_new();
    g_main_context_push_thread_default(s->contexte);
    struct Retrait {
        GMainContext* c;
        bool fait = false;
        void operator()()
        {
            if (!fait)
                g_main_context_pop_thread_default(c);
            fait = true;
        }
        ~Retrait() { (*this)(); }
    } retrait{s->contexte};

    // 1. CreateSession
    auto jeton_session = fmt::format("zizuze{}", compteur_portail.fetch_add(1) + 1);
    GVariantBuilder o;
    g_variant_builder_init(&o, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&o, "{sv}", "session_handle_token", g_variant_new_string(jeton_session.c_str()));
    auto cree = demander(*s, interface, "CreateSession", &o, nullptr, 0, DELAI_REPONSE);
    if (!cree)
        return echec("portail : " + cree.error());
    // No session made, nothing asked of the user: a portal whose back end cannot serve this
    // desktop (one meant for another desktop, chosen as a last resort) has no remote control.
    if (telecommande && *(*cree)->code == 2)
        return echec("portail de prise en main sans service pour ce bureau (la session n'a pas pu être créée)",
                     true);
    if (*(*cree)->code != 0)
        return echec(texte_refus(*(*cree)->code, "session"));
    if (GVariant* h = valeur((*cree)->resultats, "session_handle", G_VARIANT_TYPE_STRING)) {
        s->chemin = g_variant_get_string(h, nullptr);
        g_variant_unref(h);
    } else if (GVariant* h2 = valeur((*cree)->resultats, "session_handle", G_VARIANT_TYPE_OBJECT_PATH)) {
        s->chemin = g_variant_get_string(h2, nullptr);
        g_variant_unref(h2);
    }
    if (s->chemin.empty())
        return echec("portail : session sans nom");
    s->ouverte = true;
    // Only whether a session can be made: closed before anything is asked of the user.
    if (demande.creation_seule) {
        fermer_session_portail(*s);
        return OuverturePortail{};
    }
    s->abonnement_fin = g_dbus_connection_signal_subscribe(s->bus, PORTAIL, "org.freedesktop.portal.Session",
                                                           "Closed", s->chemin.c_str(), nullptr,
                                                           G_DBUS_SIGNAL_FLAGS_NONE, sur_fin, s.get(), nullptr);
    s->abonnement_portail = g_dbus_connection_signal_subscribe(
        s->bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", PORTAIL,
        G_DBUS_SIGNAL_FLAGS_NONE, sur_proprietaire, s.get(), nullptr);

    const std::string jeton = lire_jeton(telecommande);
    std::uint32_t version_tele = telecommande ? version : 0;
    // 2. SelectDevices (remote control): keyboard and pointer.
    if (telecommande) {
        GVariantBuilder od;
        g_variant_builder_init(&od, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&od, "{sv}", "types", g_variant_new_uint32(1 | 2));
        if (version_tele >= 2) {
            g_variant_builder_add(&od, "{sv}", "persist_mode", g_variant_new_uint32(2));
            if (!jeton.empty())
                g_variant_builder_add(&od, "{sv}", "restore_token", g_variant_new_string(jeton.c_str()));
        }
        GVariant* avant[] = {g_variant_new_object_path(s->chemin.c_str())};
        auto r = demander(*s, TELECOMMANDE, "SelectDevices", &od, avant, 1, DELAI_REPONSE);
        if (!r)
            return echec("portail : " + r.error());
        if (*(*r)->code != 0)
            return echec(texte_refus(*(*r)->code, "périphériques"));
    }
    // 3. SelectSources: monitors, several where allowed, or the one window the page asked for.
    {
        GVariantBuilder os;
        g_variant_builder_init(&os, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&os, "{sv}", "types", g_variant_new_uint32(fenetre ? 2 : 1));
        g_variant_builder_add(&os, "{sv}", "multiple", g_variant_new_boolean(fenetre ? FALSE : TRUE));
        if (mode_curseur)
            g_variant_builder_add(&os, "{sv}", "cursor_mode", g_variant_new_uint32(mode_curseur));
        // A remote-desktop session keeps its token on its devices; only a plain cast keeps it here.
        if (!telecommande && version_capture >= 4) {
            g_variant_builder_add(&os, "{sv}", "persist_mode", g_variant_new_uint32(2));
            if (!jeton.empty())
                g_variant_builder_add(&os, "{sv}", "restore_token", g_variant_new_string(jeton.c_str()));
        }
        GVariant* avant[] = {g_variant_new_object_path(s->chemin.c_str())};
        auto r = demander(*s, CAPTURE, "SelectSources", &os, avant, 1, DELAI_REPONSE);
        if (!r)
            return echec("portail : " + r.error());
        if (*(*r)->code != 0)
            return echec(texte_refus(*(*r)->code, "sources"));
    }
    // 4. Start: the portal's chooser, unless the token spares it.
    OuverturePortail ouverture;
    {
        GVariantBuilder od;
        g_variant_builder_init(&od, G_VARIANT_TYPE_VARDICT);
        GVariant* avant[] = {g_variant_new_object_path(s->chemin.c_str()), g_variant_new_string("")};
        auto r = demander(*s, interface, "Start", &od, avant, 2, DELAI_CHOIX);
        if (!r)
            return echec(r.error() == "pas de réponse du portail" ? std::string("capture : pas de réponse du portail")
                                                                  : "portail : " + r.error());
        if (*(*r)->code != 0)
            return echec(texte_refus(*(*r)->code, "démarrage"));
        GVariant* res = (*r)->resultats;
        if (GVariant* t = valeur(res, "restore_token", G_VARIANT_TYPE_STRING)) {
            garder_jeton(telecommande, g_variant_get_string(t, nullptr));
            g_variant_unref(t);
        }
        if (telecommande) {
            GVariant* d = valeur(res, "devices", G_VARIANT_TYPE_UINT32);
            std::uint32_t accordes = d ? g_variant_get_uint32(d) : 0;
            if (d)
                g_variant_unref(d);
            if (!(accordes & 1) || !(accordes & 2))
                return echec("prise en main refusée par le portail (clavier et souris)");
        }
        if (GVariant* f = valeur(res, "streams", G_VARIANT_TYPE("a(ua{sv})"))) {
            GVariantIter it;
            g_variant_iter_init(&it, f);
            guint32 noeud = 0;
            GVariant* props = nullptr;
            while (g_variant_iter_next(&it, "(u@a{sv})", &noeud, &props)) {
                FluxPortail fp;
                fp.noeud = noeud;
                fp.curseur_separe = mode_curseur == 4;
                // Only windows were asked for, or only monitors (the portals' own source
                // types are not always right).
                fp.fenetre = fenetre;
                gint32 a = 0, b = 0;
                if (g_variant_lookup(props, "position", "(ii)", &a, &b)) {
                    fp.x = a;
                    fp.y = b;
                }
                if (g_variant_lookup(props, "size", "(ii)", &a, &b) && a > 0 && b > 0) {
                    fp.largeur = static_cast<std::uint32_t>(a);
                    fp.hauteur = static_cast<std::uint32_t>(b);
                }
                g_variant_unref(props);
                ouverture.flux.push_back(fp);
            }
            g_variant_unref(f);
        }
        if (ouverture.flux.empty())
            return echec("aucun écran partageable");
    }
    retrait();

    // From here the session's signals (its end) are served by a thread of its own.
    s->boucle = g_main_loop_new(s->contexte, FALSE);
    auto fil = plateforme::Fil::lancer("zizuze-portail", [c = s->contexte, b = s->boucle] {
        g_main_context_push_thread_default(c);
        g_main_loop_run(b);
        g_main_context_pop_thread_default(c);
    });
    if (!fil)
        return echec(fil.error());
    s->fil = std::move(*fil);
    std::string liste;
    for (const auto& f : ouverture.flux)
        liste += fmt::format("{}[{} : ({}, {}, {}, {}){}{}]", liste.empty() ? "" : " ", f.noeud, f.x, f.y, f.largeur,
                             f.hauteur, f.fenetre ? " fenêtre" : "", f.curseur_separe ? " curseur à part" : "");
    journal_portail(fmt::format("portail : session {} ouverte, flux {}", telecommande ? "de prise en main" : "de capture",
                        liste));
    ouverture.session = std::move(s);
    return ouverture;
}

bool portail_disponible(bool telecommande)
{
    GError* e = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
    if (!bus) {
        g_clear_error(&e);
        return false;
    }
    bool oui = propriete_u(bus, telecommande ? TELECOMMANDE : CAPTURE, "version") > 0;
    g_object_unref(bus);
    return oui;
}

std::expected<void, std::string> prise_en_main_du_bureau()
{
    if (!portail_disponible(true))
        return std::unexpected(std::string("pas de portail de prise en main sur ce bureau"));
    auto o = ouvrir_session_portail({.telecommande = true, .creation_seule = true});
    if (!o)
        return std::unexpected(o.error().texte);
    return {};
}

bool curseur_a_part_disponible()
{
    GError* e = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
    if (!bus) {
        g_clear_error(&e);
        return false;
    }
    bool oui = (propriete_u(bus, CAPTURE, "AvailableCursorModes") & 4) != 0;
    g_object_unref(bus);
    return oui;
}

namespace {
std::mutex verrou_prise_en_main;
std::optional<OuverturePortail> ouverture_prise_en_main;
} // namespace

void poser_session_prise_en_main(std::optional<OuverturePortail> o)
{
    std::optional<OuverturePortail> ancienne;
    {
        std::lock_guard l(verrou_prise_en_main);
        ancienne = std::exchange(ouverture_prise_en_main, std::move(o));
    }
    if (ancienne && ancienne->session)
        fermer_session_portail(*ancienne->session);
}

std::optional<OuverturePortail> session_prise_en_main()
{
    std::lock_guard l(verrou_prise_en_main);
    return ouverture_prise_en_main;
}

std::expected<int, std::string> distant_pipewire(SessionPortail& s)
{
    GUnixFDList* sortie = nullptr;
    GError* e = nullptr;
    GVariant* r = g_dbus_connection_call_with_unix_fd_list_sync(
        s.bus, PORTAIL, CHEMIN, CAPTURE, "OpenPipeWireRemote",
        g_variant_new("(oa{sv})", s.chemin.c_str(), nullptr), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
        DELAI_APPEL_MS, nullptr, &sortie, nullptr, &e);
    if (!r) {
        if (sortie)
            g_object_unref(sortie);
        return std::unexpected("PipeWire du portail injoignable : " + texte_erreur_portail(e));
    }
    gint32 indice = -1;
    g_variant_get(r, "(h)", &indice);
    g_variant_unref(r);
    int fd = sortie ? g_unix_fd_list_get(sortie, indice, &e) : -1;
    if (sortie)
        g_object_unref(sortie);
    if (fd < 0)
        return std::unexpected("PipeWire du portail injoignable : " + texte_erreur_portail(e));
    return fd;
}

void fermer_session_portail(SessionPortail& s)
{
    {
        std::lock_guard l(s.verrou);
        s.fermee_par_nous = true;
        s.a_la_fin = nullptr;
    }
    if (!s.ouverte.exchange(false) || !s.bus)
        return;
    GError* e = nullptr;
    GVariant* r = g_dbus_connection_call_sync(s.bus, PORTAIL, s.chemin.c_str(), "org.freedesktop.portal.Session",
                                              "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, DELAI_APPEL_MS,
                                              nullptr, &e);
    if (r)
        g_variant_unref(r);
    else
        g_clear_error(&e); // the connection's end closes it anyway
}

bool session_portail_ouverte(const SessionPortail& s)
{
    return s.ouverte.load();
}

void a_la_fermeture_portail(SessionPortail& s, std::function<void(bool)> quoi)
{
    {
        std::lock_guard l(s.verrou);
        // Ended before anyone watched: the watcher still hears of it.
        if (s.ouverte.load() || s.fermee_par_nous) {
            s.a_la_fin = std::move(quoi);
            return;
        }
    }
    if (quoi)
        quoi(!portail_disponible(false));
}

std::optional<std::uint32_t> processus_arriere_wlr()
{
    GError* e = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
    if (!bus) {
        g_clear_error(&e);
        return std::nullopt;
    }
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                              g_variant_new("(s)", "org.freedesktop.impl.portal.desktop.wlr"),
                                              G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, DELAI_APPEL_MS, nullptr,
                                              &e);
    g_object_unref(bus);
    if (!r) {
        g_clear_error(&e); // not running: nothing to say about it
        return std::nullopt;
    }
    guint32 pid = 0;
    g_variant_get(r, "(u)", &pid);
    g_variant_unref(r);
    return pid;
}

std::expected<void, std::string> envoyer_entree_portail(SessionPortail& s, const EntreePortail& e)
{
    if (!s.ouverte.load())
        return std::unexpected(std::string("session du portail fermée"));
    const char* methode = nullptr;
    GVariant* args = nullptr;
    const char* o = s.chemin.c_str();
    switch (e.sorte) {
    case EntreePortail::Sorte::position:
        methode = "NotifyPointerMotionAbsolute";
        args = g_variant_new("(oa{sv}udd)", o, nullptr, e.flux, e.x, e.y);
        break;
    case EntreePortail::Sorte::bouton:
        methode = "NotifyPointerButton";
        args = g_variant_new("(oa{sv}iu)", o, nullptr, e.code, static_cast<guint32>(e.valeur));
        break;
    case EntreePortail::Sorte::molette: {
        methode = "NotifyPointerAxis";
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&b, "{sv}", "finish", g_variant_new_boolean(TRUE));
        args = g_variant_new("(oa{sv}dd)", o, &b, e.x, e.y);
        break;
    }
    case EntreePortail::Sorte::molette_crans:
        methode = "NotifyPointerAxisDiscrete";
        args = g_variant_new("(oa{sv}ui)", o, nullptr, static_cast<guint32>(e.code), e.valeur);
        break;
    case EntreePortail::Sorte::touche:
        methode = "NotifyKeyboardKeycode";
        args = g_variant_new("(oa{sv}iu)", o, nullptr, e.code, static_cast<guint32>(e.valeur));
        break;
    case EntreePortail::Sorte::symbole:
        methode = "NotifyKeyboardKeysym";
        args = g_variant_new("(oa{sv}iu)", o, nullptr, e.code, static_cast<guint32>(e.valeur));
        break;
    }
    GError* err = nullptr;
    GVariant* r = g_dbus_connection_call_sync(s.bus, PORTAIL, CHEMIN, TELECOMMANDE, methode, args, nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, DELAI_APPEL_MS, nullptr, &err);
    if (!r)
        return std::unexpected(texte_erreur_portail(err));
    g_variant_unref(r);
    return {};
}

} // namespace zizuze::capture_native
