// Side document windows: their table, the question window's pending item, and the flags
// of the documents mode. Registered by the program at start-up in this initial form.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "plateforme/verrou.hpp"

namespace zizuze::documents {

struct DocumentAPart; // what one side document window holds

struct DocumentsAPart {
    plateforme::Verrou<std::map<std::string, std::shared_ptr<DocumentAPart>>> fenetres;
    // The question shown by the window "question" (a JSON value), under its own lock.
    plateforme::Verrou<std::optional<nlohmann::json>> question;
    // Set while the main window has been given up in documents mode.
    std::atomic<bool> messagerie_a_recreer{false};
    std::atomic<bool> fermeture_lancee{false}; // the closing thread was started
    std::atomic<bool> fermeture_en_cours{false};
};

} // namespace zizuze::documents
