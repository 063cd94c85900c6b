// The local "question" window: what it shows (the open documents, the mode, language and
// theme), its opening thread, and the answer it sends back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "cadre/application.hpp"
#include "cadre/ipc.hpp"
#include "coquille/fils/canal.hpp"

namespace zizuze::documents {

// mode "quitter" or "maj"; the reply channel (update restart) gets true for "restart".
void question_ouvrir(const cadre::Application& appli, const std::string& mode,
                     std::optional<coquille::Emetteur<bool>> reponse);

nlohmann::json contenu_question(const cadre::Application& appli, const std::string& mode);

// Inner height for the number of listed documents (1 to 5 rows shown).
double hauteur_question(std::size_t documents);

// Reloads an open question window, or builds it.
void question_fil_fenetre(const cadre::Application& appli, std::size_t documents, const std::string& mode);

// Lower-case extension of a display name: at most 8 ASCII letters or digits, else empty.
std::string extension_de_nom(std::string_view nom);
// Display name of the music window from its title.
std::string nom_musique(std::string_view titre);

// IPC command question_repondre { choix, retenir? } from the window "question".
void question_repondre(cadre::Appel& appel);

} // namespace zizuze::documents
