// The media-library context the server shares with the media-library commands: made on
// first use, kept for the whole run. The media library module fills its own state in
// through the preparer_mediatheque hook.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <expected>

#include "ecrans/ecrans.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::ecrans {

struct ContexteMediatheque {
    std::optional<std::filesystem::path> dossier_donnees;
    // Emits an event with no payload to the window "main".
    plateforme::Verrou<std::function<void(const std::string&)>> notifier;
    // The media library's own state (EtatMediatheque, streaming context), owned by its module.
    std::shared_ptr<void> etat;
};

// Gives the context, making it on first use.
std::shared_ptr<ContexteMediatheque> mediatheque_des_ecrans(DonneesEcrans& donnees);

// The prelude of every media-library command: main window only, then the context (the
// state's lock is released before it returns).
std::expected<std::shared_ptr<ContexteMediatheque>, std::string> prelude_mediatheque(Ecrans& ecrans,
                                                                                    std::string_view label_fenetre);

} // namespace zizuze::ecrans
