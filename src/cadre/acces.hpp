// Permission manifest, capabilities and the access table resolved from them: the check
// that every call from a page passes before it reaches a handler.
#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zizuze::cadre {

struct OriginePage;

struct Portee {
    std::vector<nlohmann::json> autorise;
    std::vector<nlohmann::json> refuse;
};

struct Permission {
    std::string identifiant;
    std::vector<std::string> commandes_autorisees;
    std::vector<std::string> commandes_refusees;
    std::optional<Portee> portee;
};

// One owner's entry: "__app-acl__" for the application, a plug-in or framework group
// otherwise. Permissions are kept ordered by identifier.
struct EntreeManifeste {
    std::optional<std::vector<std::string>> defaut;
    std::vector<Permission> permissions;

    const Permission* trouver(std::string_view identifiant) const;
};

inline constexpr std::string_view CLE_APPLI = "__app-acl__";
using Manifeste = std::map<std::string, EntreeManifeste, std::less<>>;

// A permission granted by a capability: the application's own by bare identifier
// (proprietaire empty), a plug-in's by owner key, with an optional scope of the capability.
struct Octroi {
    std::string proprietaire;
    std::string identifiant;
    std::optional<Portee> portee;
};

struct Capacite {
    std::string identifiant;
    std::vector<std::string> fenetres;   // label patterns; a final "*" admits a prefix
    bool pages_propres = false;
    std::vector<std::string> pages_site; // URL patterns of admitted remote pages
    std::vector<Octroi> permissions;
};

struct EntreeAcces {
    bool pages_propres = false;        // context: own pages, else the URL pattern below
    std::string motif_url;
    std::vector<std::string> fenetres;
    std::optional<std::size_t> portee; // index into TableAcces::portees
};

// Keys: application commands by name, plug-in commands as "plugin:<name>|<command>".
class TableAcces {
public:
    std::map<std::string, std::vector<EntreeAcces>, std::less<>> entrees;
    std::map<std::string, std::vector<EntreeAcces>, std::less<>> refusees;
    std::vector<Portee> portees;

    // Builds the table; an unknown permission or a pattern that does not parse fails.
    static std::expected<TableAcces, std::string> resoudre(const Manifeste& manifeste,
                                                           const std::vector<Capacite>& capacites);

    // The scopes in force for the call, or the refusal text.
    std::expected<std::vector<const Portee*>, std::string>
    verifier(std::string_view commande, std::string_view fenetre, const OriginePage& origine) const;
};

// "main" matches "main"; "pdf-*" matches "pdf-" and every label that starts with it.
bool motif_fenetre(std::string_view motif, std::string_view label);

// URL patterns of the forms used by the capabilities: "<scheme>://<host>[:port]" (the
// origin's root page) and the same followed by "/*" (every page of that origin).
bool motif_url(std::string_view motif, std::string_view url);

// The opener's URL patterns ("https://*", "mailto:*"): "*" stands for any run of characters.
bool motif_joker(std::string_view motif, std::string_view texte);

} // namespace zizuze::cadre
