// Plug-ins: initialised in registration order when the application is built; their page
// scripts are injected into every top-level document in the same order.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace zizuze::cadre {

class Application;
class Fenetre;
struct Appel;
struct EvenementFenetre;

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string nom() const = 0;

    // Called once when the application is built; an error stops the start-up.
    virtual std::expected<void, std::string> initialiser(Application&) { return {}; }
    // Scripts run at the start of every top-level document, before the page's own.
    virtual std::vector<std::string> scripts_page() const { return {}; }
    // Scripts for the documents of one window only (by its label), after scripts_page.
    virtual std::vector<std::string> scripts_fenetre(const std::string& /*label*/) const { return {}; }
    // A window was built (before it is shown to the handlers that asked for it).
    virtual void fenetre_creee(const Fenetre&) {}
    virtual void evenement_fenetre(Application&, const EvenementFenetre&) {}
    // "plugin:<nom>|<commande>" calls that passed the access check. False: unknown command.
    virtual bool invoquer(const std::string& /*commande*/, Appel& /*appel*/) { return false; }
    // A quit goes through: windows are about to be destroyed.
    virtual void avant_sortie(Application&) {}
    // The event loop has ended.
    virtual void sortie(Application&) {}
};

} // namespace zizuze::cadre
