// A tray host stand-in on the session bus: it owns org.kde.StatusNotifierWatcher, says a
// host is registered, and remembers the status-notifier items that register with it, so
// that a real indicator is posed and can then be read over D-Bus.
#pragma once

#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

namespace zizuze::test {

// One registered item: its bus name and its object path.
struct ElementNotification {
    std::string service;
    std::string chemin;
};

class ObservateurFaux {
public:
    // sans_reponse: how many first item registrations are left unanswered and not kept, as
    // by a host that lost them.
    explicit ObservateurFaux(int sans_reponse = 0);
    ~ObservateurFaux();
    ObservateurFaux(const ObservateurFaux&) = delete;
    ObservateurFaux& operator=(const ObservateurFaux&) = delete;

    // Empty when the name is ours on the bus; otherwise why not.
    const std::string& erreur() const { return erreur_; }
    std::vector<ElementNotification> elements() const;

private:
    static void appel(GDBusConnection* bus, const gchar* emetteur, const gchar* chemin, const gchar* interface,
                      const gchar* methode, GVariant* parametres, GDBusMethodInvocation* invocation, gpointer moi);
    static GVariant* propriete(GDBusConnection* bus, const gchar* emetteur, const gchar* chemin,
                               const gchar* interface, const gchar* nom, GError** erreur, gpointer moi);
    void boucle(std::promise<void>& pret);

    GMainContext* contexte_ = nullptr;
    GMainLoop* boucle_ = nullptr;
    std::string erreur_;
    mutable std::mutex verrou_;
    std::vector<ElementNotification> elements_;
    int sans_reponse_ = 0;
    std::vector<GDBusMethodInvocation*> laissees_;
    std::thread fil_;
};

// Reads one property of an object on the session bus; nullptr when it cannot be read.
// The caller unrefs the result.
GVariant* lire_propriete(const std::string& service, const std::string& chemin, const std::string& interface,
                         const std::string& nom);

// One entry of a dbusmenu layout, node (id, properties, children).
struct EntreeMenu {
    int id = 0;          // the exported menu's item id (for its "Event" method)
    std::string type;    // "separator" or empty for a standard item
    std::string libelle;
    bool actif = true;
    std::string bascule; // toggle-type
    int coche = -1;      // toggle-state; -1 when absent
    std::string icone;   // icon-data: the picture's PNG bytes; empty when absent
    std::vector<EntreeMenu> enfants;
};

EntreeMenu lire_entree_menu(GVariant* noeud);

// The whole menu a registered item exports, as a tray host reads it; none when it cannot
// be read.
std::optional<EntreeMenu> lire_menu_element(const ElementNotification& element);

// A text or object-path property of a registered status-notifier item; empty otherwise.
std::string texte_propriete_element(const ElementNotification& element, const char* nom);

// Calls a method on the session bus and waits at most five seconds; nullptr on failure.
GVariant* appeler(const std::string& service, const std::string& chemin, const std::string& interface,
                  const std::string& methode, GVariant* parametres, const GVariantType* reponse);

} // namespace zizuze::test
