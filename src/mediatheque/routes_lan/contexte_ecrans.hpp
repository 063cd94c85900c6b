// The media library's part in the LAN server: its context, kept with the server's data for the
// whole run and made at the first need on the server's data folder with what the program puts
// in (the phones' conversions, the page callback); the folder watch and the per-folder settings
// at each start; the children's catalogue views of one start. The server holds all of it
// without knowing what it is.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/aiguillage.hpp"
#include "ecrans/ecrans.hpp"
#include "ecrans/extensions.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::mediatheque {

struct ContexteMediatheque;
struct VueCatalogue; // vue_catalogue.hpp

// What one start of the server keeps for the library.
struct ServiceLan : ecrans::EtatExtension {
    std::shared_ptr<ContexteMediatheque> mediatheque; // none while no context could be made
    // Children's catalogue views, oldest first, all of one snapshot (empty at each start).
    plateforme::Verrou<std::vector<std::shared_ptr<const VueCatalogue>>> vues_catalogue;
};

// Plugs the library into the server; `preparer` runs on each new context. Called at start-up,
// before the server first needs it; a later call only replaces `preparer`.
void installer_contexte_ecrans(std::function<void(ContexteMediatheque&)> preparer = {});

// The library's part of one start (none when the library is not plugged in).
ServiceLan* service_lan(const ecrans::ContexteServeur& contexte);
// Puts a part in a context made by hand (tests).
void poser_service_lan(ecrans::ContexteServeur& contexte, std::shared_ptr<ContexteMediatheque> mediatheque);

// Gives the context, making it on first use; none while the library is not plugged in.
std::shared_ptr<ContexteMediatheque> mediatheque_des_ecrans(ecrans::DonneesEcrans& donnees);
// The context if one was made, without making it.
std::shared_ptr<ContexteMediatheque> mediatheque_faite(ecrans::DonneesEcrans& donnees);

// The prelude of every media-library command: main window only, then the context (the
// state's lock is released before it returns); "médiathèque absente" without one.
std::expected<std::shared_ptr<ContexteMediatheque>, std::string> prelude_mediatheque(ecrans::Ecrans& ecrans,
                                                                                    std::string_view label_fenetre);

// The same for the command being answered: its Ecrans state and calling window.
std::expected<std::shared_ptr<ContexteMediatheque>, std::string> prelude_mediatheque(cadre::Extraction& x);

// The frame of the main page's media-library commands: the prelude, then the body with the
// call and the shared context (commands that start threads keep it alive).
template <class F>
void commande_mediatheque(cadre::Appel& appel, F&& corps)
{
    cadre::repondre_avec(appel, [&](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto contexte = prelude_mediatheque(x);
        if (!contexte)
            return std::unexpected(contexte.error());
        return corps(x, std::move(*contexte));
    });
}

} // namespace zizuze::mediatheque
