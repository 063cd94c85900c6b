// The media context the server keeps for the whole run: the media library's own
// ContexteMediatheque (state, lock, flags, page callback), made on first use.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "ecrans/ecrans.hpp"
#include "mediatheque/enregistrements/etat.hpp"

namespace zizuze::ecrans {

// Gives the context, making it on first use.
std::shared_ptr<ContexteMediatheque> mediatheque_des_ecrans(DonneesEcrans& donnees);

// The prelude of every media-library command: main window only, then the context (the
// state's lock is released before it returns).
std::expected<std::shared_ptr<ContexteMediatheque>, std::string> prelude_mediatheque(Ecrans& ecrans,
                                                                                    std::string_view label_fenetre);

} // namespace zizuze::ecrans
