// The media context the server keeps for the whole run: the media library's own
// ContexteMediatheque (state, lock, flags, page callback), made on first use by the library's
// hook (CrochetsEcrans::creer_mediatheque); the server holds it without knowing its inside.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "cadre/aiguillage.hpp"
#include "ecrans/ecrans.hpp"

namespace zizuze::ecrans {

// Gives the context, making it on first use; none while no library made one.
std::shared_ptr<ContexteMediatheque> mediatheque_des_ecrans(DonneesEcrans& donnees);

// The prelude of every media-library command: main window only, then the context (the
// state's lock is released before it returns); "médiathèque absente" without one.
std::expected<std::shared_ptr<ContexteMediatheque>, std::string> prelude_mediatheque(Ecrans& ecrans,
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

} // namespace zizuze::ecrans
