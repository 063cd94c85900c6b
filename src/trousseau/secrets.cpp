#include "trousseau/secrets.hpp"

#include "plateforme/erreur_gio.hpp"

#include <cstring>
#include <memory>

#include <libsecret/secret.h>

namespace zizuze::trousseau {

namespace {

// Items are matched on their two attributes whatever schema wrote them, so that an item
// stored with a keyring tool under the same service and account is found too.
const SecretSchema* schema()
{
    static const SecretSchema s = [] {
        SecretSchema r;
        std::memset(&r, 0, sizeof r);
        r.name = "com.brenza.desktop.Secret";
        r.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        r.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        r.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return r;
    }();
    return &s;
}

std::string texte(GError* erreur)
{
    return "Trousseau : " + plateforme::texte_erreur_gio_liberee(erreur);
}

struct Service {
    SecretService* s = nullptr;
    ~Service()
    {
        if (s)
            g_object_unref(s);
    }
};

std::expected<void, std::string> ouvrir(Service& service)
{
    GError* erreur = nullptr;
    service.s = secret_service_get_sync(
        SecretServiceFlags(SECRET_SERVICE_OPEN_SESSION | SECRET_SERVICE_LOAD_COLLECTIONS), nullptr, &erreur);
    if (!service.s)
        return std::unexpected(texte(erreur));
    return {};
}

struct Attributs {
    GHashTable* t;
    Attributs(const std::string& service, const std::string& compte)
        : t(g_hash_table_new(g_str_hash, g_str_equal))
    {
        g_hash_table_insert(t, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
        g_hash_table_insert(t, const_cast<char*>("account"), const_cast<char*>(compte.c_str()));
    }
    ~Attributs() { g_hash_table_unref(t); }
};

struct Elements {
    GList* l = nullptr;
    ~Elements() { g_list_free_full(l, g_object_unref); }
};

// Every item with the service and account; no unlocking, hence no prompt.
std::expected<void, std::string> chercher(Service& service, const std::string& nom, const std::string& compte,
                                          Elements& elements)
{
    Attributs attributs(nom, compte);
    GError* erreur = nullptr;
    elements.l = secret_service_search_sync(service.s, schema(), attributs.t, SECRET_SEARCH_ALL, nullptr, &erreur);
    if (erreur)
        return std::unexpected(texte(erreur));
    return {};
}

const std::string verrouille = "Trousseau : le trousseau est verrouillé";

} // namespace

std::expected<std::optional<std::string>, std::string> secret_lire(const std::string& nom, const std::string& compte)
{
    Service service;
    if (auto r = ouvrir(service); !r)
        return std::unexpected(r.error());
    Elements elements;
    if (auto r = chercher(service, nom, compte, elements); !r)
        return std::unexpected(r.error());
    if (!elements.l)
        return std::optional<std::string>();
    for (GList* e = elements.l; e; e = e->next) {
        auto* element = SECRET_ITEM(e->data);
        if (secret_item_get_locked(element))
            continue;
        GError* erreur = nullptr;
        if (!secret_item_load_secret_sync(element, nullptr, &erreur))
            return std::unexpected(texte(erreur));
        SecretValue* valeur = secret_item_get_secret(element);
        if (!valeur)
            continue;
        gsize longueur = 0;
        const gchar* octets = secret_value_get(valeur, &longueur);
        std::string resultat(octets ? octets : "", octets ? longueur : 0);
        secret_value_unref(valeur);
        return std::optional<std::string>(std::move(resultat));
    }
    return std::unexpected(verrouille);
}

std::expected<void, std::string> secret_ecrire(const std::string& nom, const std::string& compte,
                                               const std::string& valeur, const std::string& libelle)
{
    Service service;
    if (auto r = ouvrir(service); !r)
        return r;
    // Storing into a locked or missing collection would ask the user: refuse instead.
    GError* erreur = nullptr;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service.s, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &erreur);
    if (erreur)
        return std::unexpected(texte(erreur));
    if (!collection)
        return std::unexpected("Trousseau : aucun trousseau par défaut");
    if (secret_collection_get_locked(collection)) {
        g_object_unref(collection);
        return std::unexpected(verrouille);
    }
    // The items already there, taken before the store: a store that fails leaves them all.
    Elements anciens;
    if (auto r = chercher(service, nom, compte, anciens); !r) {
        g_object_unref(collection);
        return r;
    }
    for (GList* e = anciens.l; e; e = e->next)
        if (secret_item_get_locked(SECRET_ITEM(e->data))) {
            g_object_unref(collection);
            return std::unexpected(verrouille);
        }
    Attributs attributs(nom, compte);
    SecretValue* secret = secret_value_new(valeur.data(), gssize(valeur.size()), "text/plain");
    SecretItem* nouveau = secret_item_create_sync(collection, schema(), attributs.t, libelle.c_str(), secret,
                                                  SECRET_ITEM_CREATE_REPLACE, nullptr, &erreur);
    secret_value_unref(secret);
    g_object_unref(collection);
    if (!nouveau)
        return std::unexpected(texte(erreur));
    // The store replaces only an item written under our own schema name; one that a keyring
    // tool stored with the same service and account would survive and still be read.
    const std::string chemin = g_dbus_proxy_get_object_path(G_DBUS_PROXY(nouveau));
    g_object_unref(nouveau);
    for (GList* e = anciens.l; e; e = e->next) {
        auto* element = SECRET_ITEM(e->data);
        if (chemin == g_dbus_proxy_get_object_path(G_DBUS_PROXY(element)))
            continue;
        if (!secret_item_delete_sync(element, nullptr, &erreur))
            return std::unexpected(texte(erreur));
    }
    return {};
}

std::expected<void, std::string> secret_effacer(const std::string& nom, const std::string& compte)
{
    Service service;
    if (auto r = ouvrir(service); !r)
        return r;
    Elements elements;
    if (auto r = chercher(service, nom, compte, elements); !r)
        return r;
    for (GList* e = elements.l; e; e = e->next)
        if (secret_item_get_locked(SECRET_ITEM(e->data)))
            return std::unexpected(verrouille);
    for (GList* e = elements.l; e; e = e->next) {
        GError* erreur = nullptr;
        if (!secret_item_delete_sync(SECRET_ITEM(e->data), nullptr, &erreur))
            return std::unexpected(texte(erreur));
    }
    return {};
}

} // namespace zizuze::trousseau
