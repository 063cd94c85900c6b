// What the modules above the server plug into it: routes taken by their path prefix, and
// extensions that play their part in each start (their contexts, watchers, threads). Both are
// registered at start-up, before the server first starts, and live for the whole process: the
// registry is never destroyed, since the server's threads may still read it while the process
// ends. The server holds each extension's state without knowing what it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ecrans/contexte.hpp"

namespace zizuze::ecrans {

// A route that comes with a module, for every path under its prefix.
struct Route {
    std::string prefixe{};
    // With the phones' or the screens' token: the request, the profile of its sender. Required.
    std::function<IssueRoute(AppelRoute&)> gestionnaire{};
    // Reached before the sharing with screens is looked at (so also while it is off), with the
    // owner's profile. Default: only while the sharing is on, with the request's profile.
    bool hors_partage = false;
    // A request without any bearer token that carries this header is handed, as a guest, to
    // `par_billet`, which checks the header's own credential. A refusal it sets in `refus`
    // counts for the guard as a wrong token does. Default (empty): such a request is refused.
    std::string entete_billet{};
    std::function<IssueRoute(AppelRoute&, bool& refus)> par_billet{};
};

// Adds a route, or replaces the one of the same prefix.
void enregistrer_route(Route route);
// Forgets the route of this prefix (tests).
void oublier_route(const std::string& prefixe);
// The route whose prefix begins the path, if any (the longest one).
std::optional<Route> route_pour(std::string_view chemin);

// A thread an extension runs beside one start's server; it ends when the context's stop flag is
// set, and is waited for by the stop.
struct FilExtension {
    std::string nom;     // the thread's name
    std::string journal; // the first words of its error lines
    std::function<void()> corps;
};

// A module's part in the server's life. Every member has its default here: doing nothing.
class Extension {
public:
    virtual ~Extension() = default;

    // After each load or change of the settings, under the state's lock.
    virtual void reglages_lus(const ReglagesEcrans&) {}
    // When a start leaves the server stopped (neither sharing nor its other services on).
    virtual void serveur_arrete(DonneesEcrans&) {}
    // Each start, under the state's lock, once the certificate is ready: the served folders and
    // the PC's name given to the watchers (both empty when nothing is served). Returns what this
    // start's context keeps for the extension; a refusal worth telling goes to `donnees.erreur`.
    virtual std::shared_ptr<EtatExtension> demarrer(DonneesEcrans&, const std::vector<DossierServi>&,
                                                    const std::string&)
    {
        return nullptr;
    }
    // Once the server listens: a thread to run beside it, or none.
    virtual std::optional<FilExtension> fil(const DonneesEcrans&, const std::shared_ptr<ContexteServeur>&)
    {
        return std::nullopt;
    }
    // A shared folder (by its name) made a children's folder: none when this extension does
    // not keep such settings.
    virtual std::optional<std::expected<void, std::string>> dossier_enfants(DonneesEcrans&, const std::string&,
                                                                            const std::string&)
    {
        return std::nullopt;
    }
    // A removed or replaced folder's settings forgotten.
    virtual std::expected<void, std::string> dossier_retire(DonneesEcrans&, const std::string&) { return {}; }
    // What the extension adds to "/zizuze/v1/info" and to the main window's status view.
    virtual void info(const ContexteServeur&, nlohmann::json&) const {}
    virtual void vue_etat(nlohmann::json&) const {}

    // Where the server keeps this extension's states; set by the registration.
    std::size_t rang() const { return rang_; }

private:
    friend void enregistrer_extension(Extension& extension);
    std::size_t rang_ = SIZE_MAX;
};

// Registers an extension that lives for the whole process (its owner never destroys it); a
// second registration of the same object does nothing. Extensions run in registration order.
void enregistrer_extension(Extension& extension);
// The registered extensions, in order.
std::vector<Extension*> extensions_ecrans();

// The state an extension keeps with the server's data (the whole run), or with one start.
std::shared_ptr<EtatExtension>& etat_extension(DonneesEcrans& donnees, const Extension& extension);
std::shared_ptr<EtatExtension> etat_extension(const ContexteServeur& contexte, const Extension& extension);
void poser_etat_extension(ContexteServeur& contexte, const Extension& extension, std::shared_ptr<EtatExtension> etat);

} // namespace zizuze::ecrans
