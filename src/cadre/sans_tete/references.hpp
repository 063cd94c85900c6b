// Answers kept by name in a scripted run: "appeler … -> t" keeps the value of the answer,
// and "$t.id" in a later line stands for its member "id" ("$t.items.0" for an array's first).
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zizuze::cadre::sans_tete {

using Nommees = std::map<std::string, nlohmann::json, std::less<>>;

struct LigneNommee {
    std::string ligne; // without its " -> <name>"
    std::string nom;   // empty when the answer is not kept
};

// Splits a trailing " -> <name>" (letters, digits, "_") off a call line.
LigneNommee separer_nom(std::string_view ligne);

// A name whose call failed holds a discarded value: references to it are errors.
// Every "$<name>.<member>…" of a kept name in the text, as text (a string as is, other values
// as JSON); "$" followed by anything else stays. An unknown member, or a member of a name
// never kept, is an error naming the reference.
std::expected<std::string, std::string> remplacer_dans_texte(std::string_view texte, const Nommees& nommees);

// The same in every string of a JSON value; a string that is a reference and nothing else
// becomes the referenced value itself (a number stays a number).
std::expected<nlohmann::json, std::string> remplacer_dans_json(const nlohmann::json& valeur, const Nommees& nommees);

} // namespace zizuze::cadre::sans_tete
