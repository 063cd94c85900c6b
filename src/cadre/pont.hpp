// The page bridge: the script that gives pages window.__ZIZUZE__.invoke, the scripts that
// answer their calls and dispatch events, and the reading of the messages they post.
// Every value put into a script is JSON-serialised, never spliced as raw text.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cadre/ipc.hpp"

namespace zizuze::cadre {

// JSON text safe inside a script: U+2028 and U+2029 escaped as well.
std::string json_pour_script(const nlohmann::json& valeur);

// Dispatches "zizuze:<nom>" on window with the detail.
std::string script_evenement(std::string_view nom, const nlohmann::json& detail);

// The bridge, for the top document only. `envoi` is a JavaScript expression evaluating to a
// function of one text argument that posts it to the backend (for example
// "function(m){window.webkit.messageHandlers.zizuze.postMessage(m)}").
std::string script_pont(std::string_view envoi);

// What a page posted: {"id": n, "cmd": name, "args": value} or {"id", "cmd", "octets":
// base64} for raw bytes, with "headers" as an object of texts. Only command, body and
// headers come from the page; the caller fills the window, origin and frame.
struct MessagePage {
    std::uint64_t id = 0;
    RequeteIpc requete;
};
std::expected<MessagePage, std::string> lire_message_page(std::string_view texte);

// Settles the page's promise for call `id`.
std::string script_reponse(std::uint64_t id, const ReponseIpc& reponse);

std::string base64(const std::vector<std::uint8_t>& octets);

} // namespace zizuze::cadre
