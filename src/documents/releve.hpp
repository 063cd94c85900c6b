// The update restart with open documents: the user is asked, each document page notes its
// state, a document that would be lost refuses the restart, and "documents-ouverts.json"
// is written before the update is installed with a restart that reopens them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "cadre/application.hpp"
#include "documents/etat.hpp"

namespace zizuze::documents {

// What the job needs of the update module.
struct ServicesMaj {
    // A reason to wait ("appel", "controle", "document"), or none.
    std::function<std::optional<std::string>()> raison_attente;
    // Installs; mode 0 restarts plainly, mode 3 restarts with "--rouvrir-documents".
    std::function<std::expected<void, std::string>(int mode)> appliquer;
};

// Limits of the job (the tests shorten them).
struct DelaisReleve {
    std::chrono::milliseconds question{900000};
    std::chrono::milliseconds notes{8000};
    std::chrono::milliseconds pas{50};
};

// The blocking job of an update installation; never on the main thread.
std::expected<void, std::string> redemarrer_maj_documents(const cadre::Application& appli, const ServicesMaj& maj,
                                                          DelaisReleve delais = {});

// Before a quit nobody can answer (a signal, the end of the session): each document page whose
// last state said "modified" is asked to keep its draft, as for an update restart, and
// waited for at most `delai` (or until `arret`). The journal names every document whose draft
// was not written; the documents whose drafts were are recorded in "documents-ouverts.json",
// so that the next start reopens them with their drafts. Answers how many were kept.
std::size_t garder_brouillons_avant_sortie(const cadre::Application& appli, std::chrono::milliseconds delai,
                                          const std::atomic<bool>& arret);

// document_note's effect on the current note request (token compared byte for byte).
void releve_noter(const cadre::Application& appli, const std::string& label, const std::string& jeton,
                  const NoteDocument& note);

} // namespace zizuze::documents
