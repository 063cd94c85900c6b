#include "observateur_faux.hpp"

namespace zizuze::test {

namespace {

constexpr const char* NOM = "org.kde.StatusNotifierWatcher";
constexpr const char* CHEMIN = "/StatusNotifierWatcher";

constexpr const char* INTERFACE_XML = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" name="service" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" name="service" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

std::string texte_erreur(GError* e, const char* repli)
{
    std::string r = e && e->message ? e->message : repli;
    g_clear_error(&e);
    return r;
}

} // namespace

ObservateurFaux::ObservateurFaux(int sans_reponse) : sans_reponse_(sans_reponse)
{
    contexte_ = g_main_context_new();
    boucle_ = g_main_loop_new(contexte_, FALSE);
    std::promise<void> pret;
    auto attente = pret.get_future();
    fil_ = std::thread([this, &pret] { boucle(pret); });
    attente.wait();
}

ObservateurFaux::~ObservateurFaux()
{
    g_main_loop_quit(boucle_);
    fil_.join();
    for (auto* i : laissees_)
        g_object_unref(i);
    g_main_loop_unref(boucle_);
    g_main_context_unref(contexte_);
}

std::vector<ElementNotification> ObservateurFaux::elements() const
{
    std::lock_guard g(verrou_);
    return elements_;
}

void ObservateurFaux::boucle(std::promise<void>& pret)
{
    // Method calls are delivered in the context that is the thread default at registration.
    g_main_context_push_thread_default(contexte_);
    GError* e = nullptr;
    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* noeud = nullptr;
    guint objet = 0;
    const char* adresse = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!adresse) {
        erreur_ = "pas de bus de session";
    } else {
        bus = g_dbus_connection_new_for_address_sync(
            adresse,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &e);
        if (!bus)
            erreur_ = texte_erreur(e, "connexion au bus impossible");
    }
    if (bus) {
        noeud = g_dbus_node_info_new_for_xml(INTERFACE_XML, nullptr);
        static const GDBusInterfaceVTable table = {&ObservateurFaux::appel, &ObservateurFaux::propriete, nullptr, {}};
        objet = g_dbus_connection_register_object(bus, CHEMIN, noeud->interfaces[0], &table, this, nullptr, &e);
        if (!objet)
            erreur_ = texte_erreur(e, "objet non enregistré");
    }
    if (objet) {
        // DO_NOT_QUEUE: answer 1 means the name is ours now.
        GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", NOM, 4u), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &e);
        if (!r) {
            erreur_ = texte_erreur(e, "RequestName a échoué");
        } else {
            guint32 reponse = 0;
            g_variant_get(r, "(u)", &reponse);
            g_variant_unref(r);
            if (reponse != 1)
                erreur_ = "le nom " + std::string(NOM) + " est déjà pris";
        }
    }
    pret.set_value();
    if (erreur_.empty())
        g_main_loop_run(boucle_);
    if (objet)
        g_dbus_connection_unregister_object(bus, objet);
    if (noeud)
        g_dbus_node_info_unref(noeud);
    if (bus) {
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    g_main_context_pop_thread_default(contexte_);
}

void ObservateurFaux::appel(GDBusConnection* bus, const gchar* emetteur, const gchar*, const gchar*,
                            const gchar* methode, GVariant* parametres, GDBusMethodInvocation* invocation,
                            gpointer moi)
{
    auto* o = static_cast<ObservateurFaux*>(moi);
    const gchar* argument = nullptr;
    g_variant_get(parametres, "(&s)", &argument);
    if (g_strcmp0(methode, "RegisterStatusNotifierItem") == 0) {
        {
            std::lock_guard g(o->verrou_);
            if (o->sans_reponse_ > 0) {
                --o->sans_reponse_;
                o->laissees_.push_back(invocation);
                return;
            }
        }
        // Items name either their object path (the bus name is then the caller's) or a bus name.
        ElementNotification el;
        if (argument[0] == '/') {
            el = {emetteur, argument};
        } else {
            el = {argument, "/StatusNotifierItem"};
        }
        {
            std::lock_guard g(o->verrou_);
            o->elements_.push_back(el);
        }
        std::string nom = el.service + el.chemin;
        g_dbus_connection_emit_signal(bus, nullptr, CHEMIN, NOM, "StatusNotifierItemRegistered",
                                      g_variant_new("(s)", nom.c_str()), nullptr);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* ObservateurFaux::propriete(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* nom,
                                     GError** erreur, gpointer moi)
{
    auto* o = static_cast<ObservateurFaux*>(moi);
    if (g_strcmp0(nom, "IsStatusNotifierHostRegistered") == 0)
        return g_variant_new_boolean(TRUE);
    if (g_strcmp0(nom, "ProtocolVersion") == 0)
        return g_variant_new_int32(0);
    if (g_strcmp0(nom, "RegisteredStatusNotifierItems") == 0) {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
        std::lock_guard g(o->verrou_);
        for (const auto& el : o->elements_)
            g_variant_builder_add(&b, "s", (el.service + el.chemin).c_str());
        return g_variant_builder_end(&b);
    }
    g_set_error(erreur, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "propriété inconnue : %s", nom);
    return nullptr;
}

GVariant* appeler(const std::string& service, const std::string& chemin, const std::string& interface,
                  const std::string& methode, GVariant* parametres, const GVariantType* reponse)
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) {
        if (parametres)
            g_variant_unref(g_variant_ref_sink(parametres));
        return nullptr;
    }
    GVariant* r = g_dbus_connection_call_sync(bus, service.c_str(), chemin.c_str(), interface.c_str(),
                                              methode.c_str(), parametres, reponse, G_DBUS_CALL_FLAGS_NONE, 5000,
                                              nullptr, nullptr);
    g_object_unref(bus);
    return r;
}

GVariant* lire_propriete(const std::string& service, const std::string& chemin, const std::string& interface,
                         const std::string& nom)
{
    GVariant* r = appeler(service, chemin, "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", interface.c_str(), nom.c_str()), G_VARIANT_TYPE("(v)"));
    if (!r)
        return nullptr;
    GVariant* v = nullptr;
    g_variant_get(r, "(v)", &v);
    g_variant_unref(r);
    return v;
}

EntreeMenu lire_entree_menu(GVariant* noeud)
{
    EntreeMenu e;
    gint32 id = 0;
    GVariant* proprietes = nullptr;
    GVariant* enfants = nullptr;
    g_variant_get(noeud, "(i@a{sv}@av)", &id, &proprietes, &enfants);
    e.id = id;
    if (GVariant* image = g_variant_lookup_value(proprietes, "icon-data", G_VARIANT_TYPE("ay"))) {
        gsize n = 0;
        const auto* octets = static_cast<const char*>(g_variant_get_fixed_array(image, &n, 1));
        e.icone.assign(octets, n);
        g_variant_unref(image);
    }
    const gchar* s = nullptr;
    if (g_variant_lookup(proprietes, "type", "&s", &s))
        e.type = s;
    if (g_variant_lookup(proprietes, "label", "&s", &s))
        e.libelle = s;
    if (g_variant_lookup(proprietes, "toggle-type", "&s", &s))
        e.bascule = s;
    gboolean actif = TRUE;
    if (g_variant_lookup(proprietes, "enabled", "b", &actif))
        e.actif = actif;
    gint32 coche = -1;
    if (g_variant_lookup(proprietes, "toggle-state", "i", &coche))
        e.coche = coche;
    GVariantIter it;
    g_variant_iter_init(&it, enfants);
    GVariant* enfant = nullptr;
    while (g_variant_iter_next(&it, "v", &enfant)) {
        e.enfants.push_back(lire_entree_menu(enfant));
        g_variant_unref(enfant);
    }
    g_variant_unref(proprietes);
    g_variant_unref(enfants);
    return e;
}

std::string texte_propriete_element(const ElementNotification& element, const char* nom)
{
    GVariant* v = lire_propriete(element.service, element.chemin, "org.kde.StatusNotifierItem", nom);
    if (!v)
        return {};
    std::string r = g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH)
                        ? g_variant_get_string(v, nullptr)
                        : std::string();
    g_variant_unref(v);
    return r;
}

std::optional<EntreeMenu> lire_menu_element(const ElementNotification& element)
{
    const std::string chemin = texte_propriete_element(element, "Menu");
    if (chemin.empty())
        return std::nullopt;
    GVariant* d = appeler(element.service, chemin, "com.canonical.dbusmenu", "GetLayout",
                          g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                          G_VARIANT_TYPE("(u(ia{sv}av))"));
    if (!d)
        return std::nullopt;
    GVariant* racine = g_variant_get_child_value(d, 1);
    auto menu = lire_entree_menu(racine);
    g_variant_unref(racine);
    g_variant_unref(d);
    return menu;
}

} // namespace zizuze::test
