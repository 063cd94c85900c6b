// GTK dialogs (message, confirmation, open and save panels) without blocking the loop, and
// desktop notifications through libnotify.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "cadre/dialogues.hpp"
#include "cadre/moteur.hpp"

namespace zizuze::cadre::gtk {

// fin is called once on the main thread.
void montrer_dialogue(const DemandeDialogue& d, GtkWindow* parent, std::function<void(ReponseDialogue)> fin);

class Notifications {
public:
    ~Notifications();
    // Notifications with the same tag replace each other.
    std::expected<void, std::string> montrer(const Notification& n);
    // Tags whose notification is still open.
    std::size_t etiquettes() const { return par_etiquette_.size(); }

private:
    // A tag is forgotten once its notification is closed.
    static void oublier(void* notification, void* moi);

    bool pret_ = false;
    std::optional<bool> balisage_; // the server reads markup in bodies
    std::map<std::string, void*> par_etiquette_;
};

} // namespace zizuze::cadre::gtk
