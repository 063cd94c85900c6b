// What the documents module knows about the document windows ("documents à part"): the
// state each page last reported, the quit choice waiting for the main window, the pending
// question, the notes gathered for an update restart, and the two flags of the documents
// mode. One instance, registered by the program at start-up.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "coquille/fils/canal.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::documents {

enum class ChoixQuitter { fermer, garder };

// Last state a document page reported (document_position, document_note).
struct EtatDocument {
    std::optional<nlohmann::json> position; // sanitised object
    bool modifie = false;
};

// What a page answered to "zizuze:document-noter".
struct NoteDocument {
    std::optional<nlohmann::json> position;
    bool modifie = false;
    bool brouillon = false; // the unsaved work was kept as a draft
};

// The notes asked during an update restart; only notes carrying the token count.
struct ReleveDocuments {
    std::string jeton;
    std::set<std::string> attendus;
    std::map<std::string, NoteDocument> notes;
};

// The question window's pending item. The reply channel (update restart only) carries
// true for "restart now" and is used at most once.
struct QuestionEnAttente {
    std::string mode; // "quitter" or "maj"
    nlohmann::json contenu;
    std::optional<coquille::Emetteur<bool>> reponse;
};

struct DocumentsAPart {
    plateforme::Verrou<std::map<std::string, EtatDocument>> etats;
    // Held by the main-window reopening for its whole run.
    std::mutex verrou_principale;
    plateforme::Verrou<std::optional<ChoixQuitter>> choix_en_attente;
    plateforme::Verrou<std::optional<QuestionEnAttente>> question;
    plateforme::Verrou<std::optional<ReleveDocuments>> releve;
    // The messaging window was destroyed by a quit choice while documents may stay open.
    std::atomic<bool> messagerie_fermee{false};
    // The quit thread was started; set once.
    std::atomic<bool> sortie_lancee{false};
};

} // namespace zizuze::documents
